// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/PreviewPlayer.h"

#include "dvd/DvdStream.h"
#include "ffmpeg/StreamProtocol.h"
#include "preview/playback/MediaTypes.h"
#include "preview/playback/qt/SoundRenderer.h"
#include "preview/playback/qt/VideoWidget.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>

namespace {
constexpr int64_t kUnitsPerMs = playback::UNITS / 1000;
}

QSize FitPicture(int width, int height, const QSize& box)
{
    if (width <= 0 || height <= 0)
        return box;
    const double scale = std::min(double(box.width()) / width, double(box.height()) / height);
    return {std::max(int(width * scale), 2), std::max(int(height * scale), 2)};
}

TPreviewPlayer::TPreviewPlayer(QWidget* videoParent)
    : FVideo(new TAVVideoWidget(videoParent)), FSound(CreateSoundRenderer())
{
    FVideo->setObjectName(QStringLiteral("VideoWindow"));
    FGraph.SetVideoRenderer(FVideo->Renderer());
    FGraph.SetAudioRenderer(FSound.get());
    FPlayer.SetFilterGraph(&FGraph);
    QPointer<TPreviewPlayer> self(this);
    FPlayer.SetOnPlaybackFinished([self](TFFPushSource*) {
        // Raised on a decoding thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self)
                    emit self->PlaybackFinished();
            },
            Qt::QueuedConnection);
    });
}

TPreviewPlayer::~TPreviewPlayer()
{
    Close();
    FPlayer.SetFilterGraph(nullptr);
    FGraph.SetVideoRenderer(nullptr);
    FGraph.SetAudioRenderer(nullptr);
}

bool TPreviewPlayer::OpenFile(const std::string& fileName, int audioIndex)
{
    Close();
    return Activate(fileName, audioIndex);
}

bool TPreviewPlayer::OpenDvd(const std::string& path, int title, int from, int through, int audioIndex)
{
    Close();
    FDvd = std::make_unique<TDvdStream>(path, title, 1, from, through);
    FRegistration = std::make_unique<TAVStreamRegistration>(FDvd.get());
    return Activate(FRegistration->Url(), audioIndex);
}

bool TPreviewPlayer::Activate(const std::string& url, int audioIndex)
{
    FPlayer.SetInputFormat("");
    FPlayer.SetAudioIndex(audioIndex);
    if (!FPlayer.OpenFile(url)) {
        Close();
        return false;
    }
    FGraph.SetActive(true);
    FPlayer.SetSeekPositionMode(spBackwardRequest);
    FGraph.Pause();  // shows the first picture
    return true;
}

void TPreviewPlayer::Close()
{
    FGraph.SetActive(false);
    FRegistration.reset();
    FDvd.reset();
    FVideo->Clear();
}

double TPreviewPlayer::FrameRate() const
{
    const double rate = Opened() ? FPlayer.FrameRate() : 0;
    return rate > 0 && rate < 1000 ? rate : 25.0;
}

int64_t TPreviewPlayer::DurationMs() const
{
    return Opened() ? FGraph.Duration() / kUnitsPerMs : 0;
}

int64_t TPreviewPlayer::PositionMs() const
{
    return Opened() ? std::max<int64_t>(FGraph.Position() / kUnitsPerMs, 0) : 0;
}

bool TPreviewPlayer::Playing() const
{
    return Opened() && FGraph.State() == playback::TFilterState::Running;
}

bool TPreviewPlayer::Stopped() const
{
    return !Opened() || FGraph.State() == playback::TFilterState::Stopped;
}

void TPreviewPlayer::Seek(int64_t ms, bool backward)
{
    if (!Opened())
        return;
    FPlayer.SetSeekPositionMode(backward ? spBackwardRequest : spForwardRequest);
    FGraph.SetPosition(std::clamp<int64_t>(ms, 0, std::max<int64_t>(DurationMs(), 0)) * kUnitsPerMs);
}

void TPreviewPlayer::Step()
{
    if (!Opened())
        return;
    if (FGraph.State() != playback::TFilterState::Paused)
        FGraph.Pause();
    if (!FGraph.FrameStep())
        FGraph.Play();
}

void TPreviewPlayer::Play()
{
    if (Opened())
        FGraph.Play();
}

void TPreviewPlayer::Pause()
{
    if (Opened())
        FGraph.Pause();
}

void TPreviewPlayer::SetAudioIndex(int index)
{
    if (Opened())
        FPlayer.SetAudioIndex(index);
}
