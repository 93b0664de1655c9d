// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/playback/qt/VideoWidget.h"

#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>

using namespace playback;

namespace {

// Where a w x h picture goes inside a box, keeping its aspect ratio.
QRect FitRect(int w, int h, const QRect& box)
{
    // A picture without a size or an empty box gives back the box itself, so nothing divides by
    // zero and the caller draws into the whole box.
    if (w <= 0 || h <= 0 || box.isEmpty())
        return box;
    // The smaller factor makes the picture touch one pair of sides: 720x576 in a 1280x720 box
    // scales by min(1.778, 1.25) = 1.25 to 900x720, placed (1280 - 900) / 2 = 190 pixels from the
    // left.
    const double scale = std::min(double(box.width()) / w, double(box.height()) / h);
    const int fw = std::max(1, int(w * scale)), fh = std::max(1, int(h * scale));
    return QRect(box.x() + (box.width() - fw) / 2, box.y() + (box.height() - fh) / 2, fw, fh);
}

// Where the mailbox's picture goes inside a box: in its own shape, or filling the box.
QRect PictureRect(const TVideoFrameMailbox& f, const QRect& box, bool pictureShape)
{
    // With the shape switched off the picture is stretched over the whole box, pixel for pixel.
    if (!pictureShape)
        return box;
    // The shown width comes from the height and the aspect: 720x576 with 16:9 is fitted as 576 *
    // 16 / 9 = 1024 by 576; the 64-bit product keeps large heights from overflowing.
    if (f.aspectX > 0 && f.aspectY > 0)
        return FitRect(int(int64_t(f.height) * f.aspectX / f.aspectY), f.height, box);
    return FitRect(f.width, f.height, box);
}

// A 32-bit image of a picture in any of the three formats.
QImage ToImage(const TVideoFrameMailbox& f)
{
    const int W = f.width, H = f.height;
    // An empty or cleared mailbox gives a null image.
    if (W <= 0 || H <= 0 || f.data.empty())
        return {};
    QImage img(W, H, QImage::Format_RGB32);
    const uint8_t* src = f.data.data();
    // RGB32 bytes are packed W * 4 per row, but image rows may be padded, so they are copied row
    // by row.
    if (f.format == TSubType::RGB32) {
        for (int y = 0; y < H; ++y)
            std::copy_n(src + size_t(y) * W * 4, size_t(W) * 4, img.scanLine(y));
        return img;
    }
    // Both YUV formats are 4:2:0: chroma has half the width and height and starts right after the
    // W * H luma bytes.
    const int cw = W / 2;
    const uint8_t* chroma = src + W * H;
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < W; ++x) {
            // One chroma sample covers a 2x2 luma block: with W = 8, pixel (5, 3) reads chroma
            // index (3 / 2) * 4 + 5 / 2 = 6.
            const int ci = (y / 2) * cw + x / 2;
            int u, v;
            // NV12 stores U and V interleaved in one plane; the other format stores the V plane
            // first and the U plane (H / 2) * cw bytes after it.
            if (f.format == TSubType::NV12) {
                u = chroma[2 * ci];
                v = chroma[2 * ci + 1];
            } else {
                v = chroma[ci];
                u = chroma[(H / 2) * cw + ci];
            }
            // Luma is stretched from the 16..235 range by 1.164; the colour factors are the same
            // as in the fragment shader.
            const double c = (src[y * W + x] - 16) * 1.164;
            auto clamp = [](double d) { return std::clamp(int(d + 0.5), 0, 255); };
            row[x] = qRgb(clamp(c + 1.596 * (v - 128)), clamp(c - 0.391 * (u - 128) - 0.813 * (v - 128)),
                          clamp(c + 2.018 * (u - 128)));
        }
    }
    return img;
}

// Tries to create a context and make it current on an offscreen surface; the constructor uses the
// answer to choose between the GPU and QPainter paths.
bool OpenGLAvailable()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    return surface.isValid() && context.makeCurrent(&surface);
}

const char* VertexShader = R"(
attribute vec2 position;
attribute vec2 texCoord;
varying vec2 v;
void main() { gl_Position = vec4(position, 0.0, 1.0); v = texCoord; }
)";

// Mode 2 shows RGB32 pixels uploaded as RGBA, whose bytes lie in blue, green, red order, hence
// .bgr; mode 0 reads NV12's U from r and V from a of one two-channel texture; mode 1 reads
// separate U and V planes. 0.0627 is the 16/255 luma offset used in ToImage.
const char* FragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
uniform sampler2D planeY;
uniform sampler2D planeU;
uniform sampler2D planeV;
uniform int mode;
varying vec2 v;
void main() {
    if (mode == 2) {
        gl_FragColor = vec4(texture2D(planeY, v).bgr, 1.0);
        return;
    }
    float y = 1.164 * (texture2D(planeY, v).r - 0.0627);
    float u, w;
    if (mode == 0) {
        vec4 uv = texture2D(planeU, v);
        u = uv.r - 0.5;
        w = uv.a - 0.5;
    } else {
        u = texture2D(planeU, v).r - 0.5;
        w = texture2D(planeV, v).r - 0.5;
    }
    gl_FragColor = vec4(y + 1.596 * w, y - 0.391 * u - 0.813 * w, y + 2.018 * u, 1.0);
}
)";

// Draws the mailbox's picture with a shader converting YUV to RGB.
class GLVideoView : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    GLVideoView(std::shared_ptr<TVideoFrameMailbox> mailbox, QWidget* parent)
        : QOpenGLWidget(parent), mailbox_(std::move(mailbox))
    {}
    void SetShowPictureShape(bool on)
    {
        pictureShape = on;
        update();
    }
    // Deleting textures needs this widget's context current; textures_[0] is non-zero only once
    // initializeGL has run.
    ~GLVideoView() override
    {
        makeCurrent();
        if (textures_[0])
            glDeleteTextures(3, textures_);
        program_.reset();
        doneCurrent();
    }

protected:
    // Qt calls this once the context exists and before the first paintGL. Attribute locations are
    // bound before linking so that 0 and 1 match the glVertexAttribPointer indices in paintGL; if
    // linking fails, paintGL draws black only.
    void initializeGL() override
    {
        initializeOpenGLFunctions();
        program_ = std::make_unique<QOpenGLShaderProgram>();
        program_->addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader);
        program_->addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader);
        program_->bindAttributeLocation("position", 0);
        program_->bindAttributeLocation("texCoord", 1);
        program_->link();
        // Unit 0 holds Y or the RGB picture, unit 1 U or the interleaved UV, unit 2 V. Linear
        // minification without mipmaps and edge clamping keep textures of any size usable.
        glGenTextures(3, textures_);
        for (GLuint t : textures_) {
            glBindTexture(GL_TEXTURE_2D, t);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
    }

    // glTexImage2D reallocates the texture on every call, so a change of picture size needs no
    // extra handling.
    void Upload(int unit, GLenum format, int w, int h, const uint8_t* data)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures_[unit]);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, format, GL_UNSIGNED_BYTE, data);
    }

    void paintGL() override
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The mutex is held across the uploads so the streaming thread cannot replace the bytes
        // while they are read; Present waits meanwhile.
        std::lock_guard lock(mailbox_->mutex);
        const TVideoFrameMailbox& f = *mailbox_;
        if (f.width <= 0 || f.height <= 0 || f.data.empty() || !program_ || !program_->isLinked())
            return;
        const int W = f.width, H = f.height, cw = W / 2, ch = H / 2;
        // Rows are tightly packed and a half-width chroma row need not be a multiple of 4 bytes.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const uint8_t* p = f.data.data();
        int mode;
        if (f.format == TSubType::RGB32) {
            mode = 2;
            Upload(0, GL_RGBA, W, H, p);
        } else if (f.format == TSubType::NV12) {
            mode = 0;
            Upload(0, GL_LUMINANCE, W, H, p);
            // Each two-byte UV pair becomes one texel: U in luminance, V in alpha.
            Upload(1, GL_LUMINANCE_ALPHA, cw, ch, p + W * H);
        } else {
            mode = 1;
            Upload(0, GL_LUMINANCE, W, H, p);
            Upload(2, GL_LUMINANCE, cw, ch, p + W * H);            // V
            Upload(1, GL_LUMINANCE, cw, ch, p + W * H + cw * ch);  // U
        }
        // The viewport is in device pixels, so on a high-DPI screen the widget size is scaled by
        // the pixel ratio.
        const qreal dpr = devicePixelRatioF();
        const QRect box(0, 0, int(width() * dpr), int(height() * dpr));
        const QRect r = PictureRect(f, box, pictureShape);
        // OpenGL counts y from the bottom: with a box 1000 high and r from 100 to 899, the
        // viewport starts at 1000 - 899 - 1 = 100.
        glViewport(r.x(), box.height() - r.bottom() - 1, r.width(), r.height());
        program_->bind();
        program_->setUniformValue("planeY", 0);
        program_->setUniformValue("planeU", 1);
        program_->setUniformValue("planeV", 2);
        program_->setUniformValue("mode", mode);
        static const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // The texture coordinates put texture row 0, the picture's top row, at the top of the
        // viewport.
        static const GLfloat coords[] = {0, 1, 1, 1, 0, 0, 1, 0};
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coords);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableVertexAttribArray(0);
        glDisableVertexAttribArray(1);
        program_->release();
    }

private:
    bool pictureShape = true;
    std::shared_ptr<TVideoFrameMailbox> mailbox_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    GLuint textures_[3] = {0, 0, 0};
};

}  // namespace

// Copies each picture into the mailbox and asks the widget, on its own thread, to repaint.
class TAVVideoWidget::WidgetRenderer : public TVideoRenderer {
public:
    WidgetRenderer(TAVVideoWidget* widget, std::shared_ptr<TVideoFrameMailbox> mailbox)
        : widget_(widget), mailbox_(std::move(mailbox))
    {}
    // True from posting a FrameArrived until it runs, so a fast stream queues at most one call;
    // pictures arriving meanwhile only overwrite the mailbox.
    std::atomic<bool> pending{false};

protected:
    // Runs on the streaming thread and copies the picture, so the graph may reuse its buffer on
    // return; a negative biHeight marks a top-down bitmap, hence the absolute value.
    void Present(const uint8_t* data, int size, const TMediaType& mt) override
    {
        {
            std::lock_guard lock(mailbox_->mutex);
            mailbox_->data.assign(data, data + size);
            mailbox_->format = mt.subtype;
            mailbox_->width = mt.video.bmiHeader.biWidth;
            mailbox_->height = std::abs(mt.video.bmiHeader.biHeight);
            mailbox_->aspectX = int(mt.video.dwPictAspectRatioX);
            mailbox_->aspectY = int(mt.video.dwPictAspectRatioY);
            ++mailbox_->serial;
        }
        // Only the false-to-true change posts the queued call, which runs FrameArrived on the
        // widget's thread.
        if (!pending.exchange(true))
            QMetaObject::invokeMethod(
                widget_, [w = widget_] { w->FrameArrived(); }, Qt::QueuedConnection);
    }

private:
    TAVVideoWidget* widget_;
    std::shared_ptr<TVideoFrameMailbox> mailbox_;
};

TAVVideoWidget::TAVVideoWidget(QWidget* parent, bool useOpenGL)
    : QWidget(parent), mailbox_(std::make_shared<TVideoFrameMailbox>())
{
    renderer_ = std::make_unique<WidgetRenderer>(this, mailbox_);
    // paintEvent fills every pixel itself, so Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    // The OpenGL child covers the whole widget through a layout without margins; without it the
    // renderer is limited to RGB32 so no YUV conversion happens on the CPU during playback.
    if (useOpenGL && OpenGLAvailable()) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        glView_ = new GLVideoView(mailbox_, this);
        layout->addWidget(glView_);
    } else {
        renderer_->SetAcceptedFormats({TSubType::RGB32});
    }
}

TAVVideoWidget::~TAVVideoWidget() = default;

TVideoRenderer* TAVVideoWidget::Renderer()
{
    return renderer_.get();
}

void TAVVideoWidget::FrameArrived()
{
    // Cleared before asking for a repaint, so a picture arriving from here on posts a new call
    // instead of being missed.
    renderer_->pending = false;
    if (glView_)
        glView_->update();
    else
        update();
}

QImage TAVVideoWidget::CurrentImage() const
{
    // The lock keeps the picture whole while it is converted into an image that owns its own copy.
    std::lock_guard lock(mailbox_->mutex);
    return ToImage(*mailbox_);
}

// Empties the mailbox and repaints through the same route as a new picture, leaving black.
void TAVVideoWidget::Clear()
{
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->data.clear();
        mailbox_->width = mailbox_->height = 0;
    }
    FrameArrived();
}

void TAVVideoWidget::SetShowPictureShape(bool on)
{
    pictureShape_ = on;
    if (glView_)
        static_cast<GLVideoView*>(glView_)->SetShowPictureShape(on);
    update();
}

void TAVVideoWidget::paintEvent(QPaintEvent*)
{
    // The OpenGL child covers the widget and paints itself.
    if (glView_)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    std::lock_guard lock(mailbox_->mutex);
    const TVideoFrameMailbox& f = *mailbox_;
    if (f.width <= 0 || f.height <= 0 || f.data.empty())
        return;
    // RGB32 bytes are wrapped without copying; this is valid because the mutex stays held until
    // drawImage has finished.
    const QImage image = f.format == TSubType::RGB32
                             ? QImage(f.data.data(), f.width, f.height, f.width * 4, QImage::Format_RGB32)
                             : ToImage(f);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(f, rect(), pictureShape_), image);
}

// The layout resizes the OpenGL child; the QPainter path must repaint to fit the picture again.
void TAVVideoWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!glView_)
        update();
}
