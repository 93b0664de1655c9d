// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/FrameOverlay.h"

#include "jobs/FrameBitmap.h"

#include <algorithm>
#include <cmath>

bool TFrameOverlay::AVConverterVideoBuffer(TAVBitmap& frame, double timeStamp, const TOverlayJob& job)
{
    // The time stamp is rounded to a whole unit before scaling, so 12.6 becomes 13000, the clock
    // that cue keys are compared with.
    const int64_t t = static_cast<int64_t>(std::llround(timeStamp)) * 1000;
    bool modified = false;
    ++FFrameCount;
    // The count rises before the test, so frames 90, 180 and so on are offered.
    const bool show = job.Show && FFrameCount % kPreviewEvery == 0;
    bool copied = false;
    // The frame is copied into FPreview at most once per call, and only when something draws or
    // shows.
    auto copy = [&] {
        if (!copied)
            CopyDataToBitmap(frame, FPreview);
        copied = true;
    };

    if (job.WatermarkOn) {
        copy();
        FWatermark.DrawWatermark(FPreview, job.WatermarkText, job.WatermarkOpacity);
        modified = true;
    }

    if (job.SubtitleOn) {
        FRenderer.Clock = t;
        const int rows = static_cast<int>(Cues.size()) + 1;
        // Starting from the cursor, the first cue already due is drawn and the cursor moves past
        // it; row r is Cues[r - 1].
        for (int r = FCueRow; r < rows; ++r) {
            const TSubtitleCue& cue = Cues[size_t(r - 1)];
            if (cue.Key > t)
                continue;
            FCueRow = r + 1;
            FNextRow = r + 2;
            // The cue's time budget runs to the next cue's key, or to the source end for the last
            // cue, held within int32_t.
            int64_t budget = r + 1 < rows ? Cues[size_t(r)].Key - cue.Key : job.SourceDurationMs - cue.Key;
            budget = std::clamp<int64_t>(budget, 0, INT32_MAX);
            copy();
            FRenderer.PiszTXT(cue.Text, false, static_cast<int32_t>(budget), false);
            modified = true;
            break;
        }
        if (FRenderer.Showing) {
            copy();
            FRenderer.PiszTXT(FRenderer.CurrentText, true, 0, true, &FPreview);
            modified = true;
        }
        if (t > FRenderer.EndTime) {
            FRenderer.Showing = false;
            if (!FRenderer.Queue.isEmpty()) {
                copy();
                FRenderer.PiszTXT(FRenderer.Queue.first(), true, 0, false);
                if (!FRenderer.Queue.isEmpty())
                    FRenderer.Queue.removeFirst();
                modified = true;
            }
        }
    }

    if (show) {
        copy();
        if (ShowPreview)
            ShowPreview(FPreview);
    }
    if (modified)
        CopyDataFromBitmap(frame, FPreview);
    return modified;
}
