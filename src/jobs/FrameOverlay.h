// SPDX-License-Identifier: GPL-3.0-or-later
// What happens to every decoded frame of a running job: the watermark is blended into it, the job's
// subtitle cues are scheduled and drawn by the renderer, and every 90th frame is offered to the preview.
// The frame is copied into the preview picture only when something is drawn or shown, and written back
// to the engine only when something was drawn.
#pragma once

#include "engine/AVBitmap.h"
#include "jobs/Watermark.h"
#include "subtitles/SubtitleCues.h"
#include "subtitles/SubtitleRenderer.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

struct TOverlayJob {
    bool Show = false;         // a row is selected and the selected job is converting
    bool WatermarkOn = false;  // the video dialog's watermark box
    QString WatermarkText;
    double WatermarkOpacity = 0.3;  // 0..1
    bool SubtitleOn = false;        // the running job's subtitles
    int64_t SourceDurationMs = 0;   // end of the source: the last cue's time budget ends there
};

class TFrameOverlay {
public:
    static constexpr int kPreviewEvery = 90;

    TFrameOverlay(TSubtitleRenderer& renderer, TWatermark& watermark) : FRenderer(renderer), FWatermark(watermark) {}

    TSubtitleCueList Cues;  // filled from the job's subtitle file at job start

    // Job start: the frame counter goes to 0 and the cue cursor to its first row.
    void ResetFrameCounter() { FFrameCount = 0; }
    void ResetCueCursor()
    {
        FCueRow = 1;
        FNextRow = 2;
    }

    // One frame: returns BufferModified. ShowPreview is called with the preview picture on every 90th
    // frame when job.Show is set.
    bool AVConverterVideoBuffer(TAVBitmap& frame, double timeStamp, const TOverlayJob& job);
    std::function<void(const QImage& preview)> ShowPreview;

    int FrameCount() const { return FFrameCount; }
    int CueRow() const { return FCueRow; }
    const QImage& Preview() const { return FPreview; }

private:
    TSubtitleRenderer& FRenderer;
    TWatermark& FWatermark;
    QImage FPreview;
    int32_t FFrameCount = 0;
    int FCueRow = 1;  // rows counted from 1 (cue i - 1)
    int FNextRow = 2;
};
