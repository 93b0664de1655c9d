// SPDX-License-Identifier: GPL-3.0-or-later
// What happens to every decoded frame of a running job: the watermark is blended into it, the job's
// subtitle cues are scheduled and drawn by the renderer, and every 90th frame is offered to the preview.
// It runs on the converter's worker thread. The watermark and a subtitle text are drawn once each, on
// transparent pictures (a text on one of the frame's size, cut to what it covers), and those pictures
// are blended into every frame that shows them: in the frame's own pixel format where the frame
// blends (the pixels they cover are all that is touched), otherwise into a 32-bit copy of the rows they
// cover, which goes back into the frame. A frame is converted to a 32-bit picture as a whole only to
// be shown.
#pragma once

#include "engine/AVVideoFrame.h"
#include "batch/Watermark.h"
#include "subtitles/SubtitleCues.h"
#include "subtitles/SubtitleRenderer.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

struct TOverlayJob {
    bool Show = false;         // the preview shows this job: a row is selected and its job is converting
    bool WatermarkOn = false;  // the video dialog's watermark box
    QString WatermarkText;
    double WatermarkOpacity = 0.3;  // 0..1
    bool SubtitleOn = false;        // the running job's subtitles
    int64_t SourceDurationMs = 0;   // end of the source: the last cue's time budget ends there
};

class TFrameOverlay {
public:
    static constexpr int kPreviewEvery = 90;

    // While a job converts, the renderer, the watermark and the cue list are used on the worker thread.
    TFrameOverlay(TSubtitleRenderer& renderer, TWatermark& watermark) : FRenderer(renderer), FWatermark(watermark) {}

    TSubtitleCueList Cues;  // filled from the job's subtitle file at job start

    // Job start: the frame counter goes to 0 and the cue cursor to its first row.
    void ResetFrameCounter()
    {
        FFrameCount = 0;
        FConvertedFrames = 0;
        FSubtitleText.clear();
        FSubtitlePicture = QImage();
    }
    void ResetCueCursor()
    {
        FCueRow = 1;
        FNextRow = 2;
    }

    // One frame: returns BufferModified (rows of the frame were drawn into). ShowPreview is called with
    // the picture on every 90th frame when job.Show is set.
    bool AVConverterVideoBuffer(TAVVideoFrame& frame, const TOverlayJob& job);
    // The picture is the frame's, valid during the call only; pixelAspect is the frame's PixelAspect().
    std::function<void(const QImage& preview, double pixelAspect)> ShowPreview;

    int FrameCount() const { return FFrameCount; }
    int CueRow() const { return FCueRow; }
    // Frames drawn into or shown since the frame counter was reset.
    int ConvertedFrames() const { return FConvertedFrames; }

private:
    // The watermark picture as a layer blended with the job's opacity, in the lower right corner of a
    // frame of that size. Made again only when the opacity changes.
    const TAVOverlayPicture& WatermarkLayer(const TOverlayJob& job, int width, int height);
    // The subtitle text drawn last (DrawSubtitle) as a layer.
    TAVOverlayPicture SubtitleLayer() const;
    // The text as the renderer draws it into a frame of that size, in FSubtitlePicture at FSubtitleAt
    // (a null picture when it covers nothing). Drawn again only when the text or the size changes.
    void DrawSubtitle(const QString& text, int width, int height);

    TSubtitleRenderer& FRenderer;
    TWatermark& FWatermark;
    int32_t FFrameCount = 0;
    int FCueRow = 1;  // rows counted from 1 (cue i - 1)
    int FNextRow = 2;
    int FConvertedFrames = 0;
    QString FSubtitleText;  // the text drawn in FSubtitlePicture
    int FSubtitleWidth = 0, FSubtitleHeight = 0;
    QImage FSubtitlePicture;  // premultiplied alpha
    QPoint FSubtitleAt;
    uint64_t FSubtitleKey = 0;
    QImage FWatermarkLayer;  // premultiplied alpha
    double FWatermarkLayerOpacity = -1;
    TAVOverlayPicture FWatermarkOverlay;
};
