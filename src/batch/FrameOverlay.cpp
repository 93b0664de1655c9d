// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/FrameOverlay.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void TFrameOverlay::DrawSubtitle(const QString& text, int width, int height)
{
    // Same text and frame size: the cached picture, its place and its key stay, so blending can
    // reuse them.
    if (text == FSubtitleText && width == FSubtitleWidth && height == FSubtitleHeight)
        return;
    FSubtitleText = text;
    FSubtitleWidth = width;
    FSubtitleHeight = height;
    QImage layer(width, height, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    FRenderer.PiszTXT(text, true, 0, true, &layer);
    // What the text covers: the rows and columns with a pixel that is not transparent.
    int top = height, bottom = 0, left = width, right = 0;
    // Example: text pixels in rows 400 to 439 and columns 100 to 539 give a 440 × 40 picture
    // placed at (100, 400).
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(layer.constScanLine(y));
        int first = 0;
        while (first < width && qAlpha(row[first]) == 0)
            ++first;
        if (first == width)
            continue;
        // This scan from the right always stops, since the row has a covered pixel at first or
        // later.
        int last = width - 1;
        while (qAlpha(row[last]) == 0)
            --last;
        top = std::min(top, y);
        bottom = y + 1;
        left = std::min(left, first);
        right = std::max(right, last + 1);
    }
    // With no covered pixel the picture is null, which AVConverterVideoBuffer takes as nothing to
    // draw; each new picture gets a new key.
    FSubtitlePicture = bottom > top ? layer.copy(left, top, right - left, bottom - top) : QImage();
    FSubtitleAt = QPoint(left, top);
    FSubtitleKey = TAVOverlayPicture::NewKey();
}

namespace {

// The layer points into picture's pixel memory without copying, so it stays valid only while that
// image lives unchanged; the images it is made from are kept in members for that reason.
TAVOverlayPicture Layer(const QImage& picture, QPoint at, uint64_t key)
{
    TAVOverlayPicture layer;
    layer.Pixels = picture.constBits();
    layer.Width = picture.width();
    layer.Height = picture.height();
    layer.Stride = int(picture.bytesPerLine());
    layer.Left = at.x();
    layer.Top = at.y();
    layer.Key = key;
    return layer;
}

}  // namespace

TAVOverlayPicture TFrameOverlay::SubtitleLayer() const
{
    return Layer(FSubtitlePicture, FSubtitleAt, FSubtitleKey);
}

const TAVOverlayPicture& TFrameOverlay::WatermarkLayer(const TOverlayJob& job, int width, int height)
{
    // Built only when there is none yet or the opacity changed, each time with a new key.
    if (FWatermarkLayer.isNull() || job.WatermarkOpacity != FWatermarkLayerOpacity) {
        FWatermarkLayer = TWatermark::Layer(FWatermark.PictureFor(job.WatermarkText), job.WatermarkOpacity);
        FWatermarkLayerOpacity = job.WatermarkOpacity;
        FWatermarkOverlay = Layer(FWatermarkLayer, {}, TAVOverlayPicture::NewKey());
    }
    // The corner the picture is placed at, also where the frame is smaller than the picture.
    FWatermarkOverlay.Left = width - FWatermarkLayer.width() - 10;
    // With Left, the picture sits 10 px in from the right and bottom edges: a 300 × 80 picture on
    // a 1920 × 1080 frame is at (1610, 990), and on a frame narrower than the picture Left goes
    // negative.
    FWatermarkOverlay.Top = height - FWatermarkLayer.height() - 10;
    return FWatermarkOverlay;
}

bool TFrameOverlay::AVConverterVideoBuffer(TAVVideoFrame& frame, const TOverlayJob& job)
{
    // The time stamp is rounded to a whole number before the multiplication by 1000, so 12.4 gives
    // 12 000 and 12.6 gives 13 000.
    const int64_t t = static_cast<int64_t>(std::llround(frame.TimeStamp())) * 1000;
    ++FFrameCount;
    // FFrameCount counts every frame handed in, so a preview comes on each kPreviewEvery-th frame
    // whatever is drawn.
    const bool show = job.Show && FFrameCount % kPreviewEvery == 0;

    // First what this frame needs: scheduling a text draws nothing; the text on screen is drawn.
    bool drawSubtitle = false;
    QString subtitle;
    if (job.SubtitleOn) {
        FRenderer.Clock = t;
        // Cue row r is Cues[r - 1], so rows run from 1 to Cues.size(); FCueRow is the first row
        // not yet scheduled.
        const int rows = static_cast<int>(Cues.size()) + 1;
        for (int r = FCueRow; r < rows; ++r) {
            if (Cues[size_t(r - 1)].Key > t)
                continue;
            // Catching up: of cues that are all due (dense or overlapping cues, a start into the middle
            // of the list), the last one is scheduled; the time of those before it has passed.
            while (r + 1 < rows && Cues[size_t(r)].Key <= t)
                ++r;
            FCueRow = r + 1;
            FNextRow = r + 2;
            const TSubtitleCue& cue = Cues[size_t(r - 1)];
            // The time until the next cue, or to the source's end for the last one; clamped so the
            // int32_t cast stays in range and a negative gap becomes 0. Example: cues at 5000 and
            // 8000 give 3000.
            int64_t budget = r + 1 < rows ? Cues[size_t(r)].Key - cue.Key : job.SourceDurationMs - cue.Key;
            budget = std::clamp<int64_t>(budget, 0, INT32_MAX);
            FRenderer.PiszTXT(cue.Text, false, static_cast<int32_t>(budget), false);
            break;
        }
        // Whether text is drawn follows the renderer's state, not the cue just scheduled.
        if (FRenderer.Showing) {
            drawSubtitle = true;
            subtitle = FRenderer.CurrentText;
        }
        // Once the shown text's end time has passed, it is taken down and the first queued text,
        // if any, is started.
        if (t > FRenderer.EndTime) {
            FRenderer.Showing = false;
            if (!FRenderer.Queue.isEmpty()) {
                FRenderer.PiszTXT(FRenderer.Queue.first(), true, 0, false);
                if (!FRenderer.Queue.isEmpty())
                    FRenderer.Queue.removeFirst();
            }
        }
    }
    // Nothing to draw or show: the frame's pixels are never asked for.
    if (!job.WatermarkOn && !drawSubtitle && !show)
        return false;

    // The rows drawn into: the watermark's and those the subtitle text covers.
    const int width = frame.Width(), height = frame.Height();
    // top and bottom start inverted so an empty span means no rows; they become the union of the
    // watermark area and the subtitle picture's rows.
    int top = height, bottom = 0;
    if (job.WatermarkOn) {
        const QRect area = FWatermark.Area(job.WatermarkText, width, height);
        if (!area.isEmpty()) {
            top = area.top();
            bottom = area.bottom() + 1;
        }
    }
    if (drawSubtitle) {
        DrawSubtitle(subtitle, width, height);
        if (FSubtitlePicture.isNull()) {
            drawSubtitle = false;
        } else {
            top = std::min(top, FSubtitleAt.y());
            bottom = std::max(bottom, FSubtitleAt.y() + FSubtitlePicture.height());
        }
    }
    // Checked again because the subtitle may have turned out to cover nothing.
    if (!job.WatermarkOn && !drawSubtitle && !show)
        return false;
    // A preview alone leaves the frame unchanged, so only drawing counts as modified.
    const bool modified = job.WatermarkOn || drawSubtitle;
    ++FConvertedFrames;
    if (frame.BlendsInPlace()) {
        // The frame blends in its own format: only the pixels the pictures cover are touched.
        if (job.WatermarkOn)
            frame.Blend(WatermarkLayer(job, width, height));
        if (drawSubtitle)
            frame.Blend(SubtitleLayer());
        if (show && ShowPreview)
            ShowPreview(QImage(frame.Pixels(), width, height, frame.Stride(), QImage::Format_RGB32),
                        frame.PixelAspect());
        return modified;
    }
    // Without a preview only the rows from top to bottom are asked of the frame; the preview needs
    // the whole picture.
    uint8_t* pixels = show ? frame.Pixels() : frame.Pixels(top, bottom);
    QImage picture(pixels, width, height, frame.Stride(), QImage::Format_RGB32);
    if (job.WatermarkOn)
        FWatermark.DrawWatermark(picture, job.WatermarkText, job.WatermarkOpacity);
    if (drawSubtitle) {
        QPainter painter(&picture);
        painter.drawImage(FSubtitleAt, FSubtitlePicture);
    }
    // The frame is told which rows were drawn into.
    if (modified)
        frame.Changed(top, bottom);
    if (show && ShowPreview)
        ShowPreview(picture, frame.PixelAspect());
    return modified;
}
