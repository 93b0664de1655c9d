// SPDX-License-Identifier: GPL-3.0-or-later
// A widget that shows the pictures of a playback graph. Its renderer (Renderer()) goes into the graph
// (TFilterGraph::SetVideoRenderer). Where OpenGL is available, YUV pictures (NV12, YV12) are converted
// and drawn by the GPU; otherwise the renderer accepts RGB32 only (the player then falls back to it)
// and the pictures are drawn with QPainter. The picture keeps its aspect ratio on a black background.
//
// Pictures arrive on the graph's streaming thread; the widget is only touched on its own thread
// through queued calls. Take the renderer out of the graph (or deactivate the graph) before the widget
// is destroyed.
#pragma once

#include "preview/playback/Renderers.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <mutex>
#include <vector>

class QOpenGLWidget;

// The last picture handed over by the renderer, shared between the streaming thread and the widget.
struct TVideoFrameMailbox {
    std::mutex mutex;
    std::vector<uint8_t> data;
    playback::TSubType format = playback::TSubType::None;
    int width = 0;
    int height = 0;
    int aspectX = 0, aspectY = 0;  // the shape the picture is shown in; 0: square pixels
    uint64_t serial = 0;           // changes with every new picture
};

class TAVVideoWidget : public QWidget {
    Q_OBJECT
public:
    // useOpenGL: try the GPU path (it is used only when an OpenGL context can be made).
    explicit TAVVideoWidget(QWidget* parent = nullptr, bool useOpenGL = true);
    ~TAVVideoWidget() override;

    playback::TVideoRenderer* Renderer();
    // True when YUV pictures are drawn by the GPU.
    bool UsesOpenGL() const { return glView_ != nullptr; }
    // The picture shown last as a 32-bit image (null before the first).
    QImage CurrentImage() const;
    // Forgets the picture (the widget shows black).
    void Clear();
    // Whether a picture of non-square pixels is shown in its own shape (the default: a widescreen DVD
    // picture shows 16:9), or pixel for pixel stretched into the widget's box (for editing over it).
    void SetShowPictureShape(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class WidgetRenderer;
    void FrameArrived();

    std::shared_ptr<TVideoFrameMailbox> mailbox_;
    std::unique_ptr<WidgetRenderer> renderer_;
    bool pictureShape_ = true;
    QOpenGLWidget* glView_ = nullptr;
};
