// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/PreviewPlayer.h"

#include "cd/CdTrackStream.h"
#include "dvd/DvdStream.h"
#include "ffmpeg/StreamProtocol.h"
#include "jobs/JobRecord.h"
#include "preview/playback/MediaTypes.h"
#include "preview/playback/qt/SoundRenderer.h"
#include "preview/playback/qt/VideoWidget.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Graph times count playback::UNITS per second, so dividing a graph time by this gives
// milliseconds and multiplying milliseconds by it gives a graph time again.
constexpr int64_t kUnitsPerMs = playback::UNITS / 1000;

// Opens nothing and reports a stopped player with zero duration and position, but it keeps the
// volume it is given so that Volume returns the last value set.
class TNullPreviewPlayer : public IPreviewPlayer {
public:
    bool Open(const TOneFile&) override { return false; }
    void Play() override {}
    void Pause() override {}
    void Stop() override {}
    bool Paused() const override { return false; }
    bool Stopped() const override { return true; }
    int64_t DurationMs() const override { return 0; }
    int64_t PositionMs() const override { return 0; }
    void Seek(int64_t) override {}
    void SetVolume(int volume) override { FVolume = volume; }
    int Volume() const override { return FVolume; }
    QImage Snapshot() const override { return {}; }
    QWidget* VideoWidget() override { return nullptr; }

private:
    int FVolume = 0;
};

}  // namespace

std::unique_ptr<IPreviewPlayer> MakeNullPreviewPlayer()
{
    return std::make_unique<TNullPreviewPlayer>();
}

// Scales by the smaller of the two box-to-picture ratios so both sides fit, with each side kept at
// two pixels or more. Example: 1920x1080 into 640x480 gives ratios 0.333 and 0.444, so the scale
// is 0.333 and the result is 640x360.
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
    // The guarded pointer lets the queued call do nothing when the player is destroyed before the
    // window's thread runs it, so FFinished and the signal are only touched on a live player.
    QPointer<TPreviewPlayer> self(this);
    FPlayer.SetOnPlaybackFinished([self](TFFPushSource*) {
        // Raised on a decoding thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (!self)
                    return;
                self->FFinished = true;
                emit self->PlaybackFinished();
            },
            Qt::QueuedConnection);
    });
}

// Closes the input first, then unhooks the graph from the player and the renderers from the graph.
// FGraph is declared before FSound and FPlayer, so it outlives both and would otherwise keep
// pointers to them.
TPreviewPlayer::~TPreviewPlayer()
{
    Close();
    FPlayer.SetFilterGraph(nullptr);
    FGraph.SetVideoRenderer(nullptr);
    FGraph.SetAudioRenderer(nullptr);
}

QWidget* TPreviewPlayer::VideoWidget()
{
    return FVideo;
}

bool TPreviewPlayer::Open(const TOneFile& job)
{
    // The file name is the default address. A DVD title or CD track becomes a registered stream
    // object whose address replaces it, and a CD track is forced to the wav input format. Errors
    // thrown while building the stream are logged and give false, and the input is not paused
    // afterwards, unlike OpenFile.
    Close();
    std::string url = job.FileName;
    std::string inputFormat;
    try {
        if (job.IsDVD) {
            url = Register(std::make_unique<TDvdStream>(job.Source.DVDPath, job.Source.DVDTitle, 1,
                                                        job.Source.DVDFromChapter, job.Source.DVDToChapter));
        } else if (job.IsAudioCD) {
            url = Register(TCdTrackStream::ForTrackTimes(job.CDDrive, job.TrackStart, job.TrackEnd));
            inputFormat = "wav";
        }
    } catch (const std::exception& e) {
        qWarning("movelta: the preview cannot open %s: %s", job.FileName.c_str(), e.what());
        Close();
        return false;
    }
    return Activate(url, job.AudioStream, inputFormat);
}

bool TPreviewPlayer::OpenFile(const std::string& fileName, int audioIndex)
{
    Close();
    if (!Activate(fileName, audioIndex))
        return false;
    FGraph.Pause();  // shows the first picture
    return true;
}

bool TPreviewPlayer::OpenDvd(const std::string& path, int title, int from, int through, int audioIndex)
{
    Close();
    if (!Activate(Register(std::make_unique<TDvdStream>(path, title, 1, from, through)), audioIndex))
        return false;
    // The DVD stream constructor is not inside a try here, so its exceptions reach the caller, as
    // the header states.
    FGraph.Pause();  // shows the first picture
    return true;
}

std::string TPreviewPlayer::Register(std::unique_ptr<TDvdStream> dvd)
{
    // The stream is kept in a member so it outlives the registration that points at it; Close
    // frees them in the opposite order.
    FDvd = std::move(dvd);
    FRegistration = std::make_unique<TAVStreamRegistration>(FDvd.get());
    return FRegistration->Url();
}

std::string TPreviewPlayer::Register(std::unique_ptr<TCdTrackStream> cd)
{
    FCd = std::move(cd);
    FRegistration = std::make_unique<TAVStreamRegistration>(FCd.get());
    return FRegistration->Url();
}

bool TPreviewPlayer::Activate(const std::string& url, int audioIndex, const std::string& inputFormat)
{
    // Input format, start, end and audio index are set on every opening, so settings from an
    // earlier input never carry over.
    FPlayer.SetInputFormat(inputFormat);
    FPlayer.SetStartTime(0);
    FPlayer.SetEndTime(0);
    FPlayer.SetAudioIndex(audioIndex);
    if (!FPlayer.OpenFile(url)) {
        Close();
        return false;
    }
    FGraph.SetActive(true);
    FPlayer.SetSeekPositionMode(spBackwardRequest);
    return true;
}

void TPreviewPlayer::Close()
{
    // Deactivating the graph before the player closes keeps the graph from pulling pictures or
    // sound from a source that is going away.
    FFinished = false;
    FGraph.SetActive(false);
    // The source goes before the stream it reads.
    FPlayer.Close();
    FRegistration.reset();
    FDvd.reset();
    FCd.reset();
    FVideo->Clear();
}

double TPreviewPlayer::FrameRate() const
{
    const double rate = Opened() ? FPlayer.FrameRate() : 0;
    // Falls back to 25 when nothing is open or the reported rate is zero, negative or 1000 or
    // more.
    return rate > 0 && rate < 1000 ? rate : 25.0;
}

int64_t TPreviewPlayer::DurationMs() const
{
    return Opened() ? FGraph.Duration() / kUnitsPerMs : 0;
}

int64_t TPreviewPlayer::PositionMs() const
{
    // The graph position can come back below zero, and it is clamped to 0 here.
    return Opened() ? std::max<int64_t>(FGraph.Position() / kUnitsPerMs, 0) : 0;
}

bool TPreviewPlayer::Playing() const
{
    return Opened() && FGraph.State() == playback::TFilterState::Running;
}

bool TPreviewPlayer::Paused() const
{
    return Opened() && FGraph.State() == playback::TFilterState::Paused;
}

bool TPreviewPlayer::Stopped() const
{
    return !Opened() || FGraph.State() == playback::TFilterState::Stopped;
}

void TPreviewPlayer::Seek(int64_t ms)
{
    if (!Opened())
        return;
    // Exact: the picture at that time, not the key picture before it. A position past the last picture
    // shows the last one.
    const int64_t last = std::max<int64_t>(DurationMs() - std::llround(1000.0 / FrameRate()), 0);
    FFinished = false;
    FPlayer.SetSeekPositionMode(spExactRequest);
    FGraph.SetPosition(std::clamp<int64_t>(ms, 0, last) * kUnitsPerMs);
}

void TPreviewPlayer::Seek(int64_t ms, bool backward)
{
    if (!Opened())
        return;
    FFinished = false;
    FPlayer.SetSeekPositionMode(backward ? spBackwardRequest : spForwardRequest);
    // Key-picture seeks clamp only to the whole range, 0 to the duration.
    FGraph.SetPosition(std::clamp<int64_t>(ms, 0, std::max<int64_t>(DurationMs(), 0)) * kUnitsPerMs);
}

void TPreviewPlayer::Step()
{
    if (!Opened())
        return;
    // FrameStep is called on a paused graph, which is why a running graph is paused first.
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

void TPreviewPlayer::SetVolume(int volume)
{
    // The volume is stored and passed to the graph even with nothing open, so the next input plays
    // at it.
    FVolume = std::clamp(volume, 0, 10000);
    FGraph.SetVolume(FVolume);
}

QImage TPreviewPlayer::Snapshot() const
{
    if (!Opened())
        return {};
    // The picture on the screen, as the renderer got it.
    const QImage shown = FVideo->CurrentImage();
    if (!shown.isNull())
        return shown.convertToFormat(QImage::Format_RGB32);
    TAVPicture32 picture;
    try {
        if (!FPlayer.CurrentPicture(picture) || picture.width <= 0)
            return {};
    } catch (const std::exception& e) {
        qDebug("movelta: no snapshot of this input: %s", e.what());
        return {};
    }
    QImage image(picture.bgra.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGB32);
    // The image only wraps the picture's buffer, which is freed when picture goes out of scope, so
    // a deep copy is returned.
    return image.copy();
}
