// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's preview player: a playback graph with the video widget inside the preview panel and
// the sound device, and the player that opens the selected job (a file, a DVD title through its title
// stream, or an audio-CD track through its track stream).
#include "cd/CdTrackStream.h"
#include "dvd/DvdStream.h"
#include "ffmpeg/StreamProtocol.h"
#include "jobs/JobRecord.h"
#include "preview/AVPlayer.h"
#include "preview/playback/FilterGraph.h"
#include "preview/playback/MediaTypes.h"
#include "preview/playback/qt/SoundRenderer.h"
#include "preview/playback/qt/VideoWidget.h"
#include "ui/windows/PreviewPanel.h"

#include <algorithm>

namespace {

// Graph times are divided by this to give the milliseconds of the IPreviewPlayer calls, and
// milliseconds are multiplied by it on the way back.
constexpr int64_t kUnitsPerMs = playback::UNITS / 1000;

// The constructor wires the graph to the video widget's renderer and the sound renderer, and the
// player to the graph. The destructor unhooks them after closing. Only one job is open at a time,
// and its stream objects live until the next Close.
class TGraphPreviewPlayer : public IPreviewPlayer {
public:
    explicit TGraphPreviewPlayer(QWidget* videoParent)
        : FVideo(new TAVVideoWidget(videoParent)), FSound(CreateSoundRenderer())
    {
        FGraph.SetVideoRenderer(FVideo->Renderer());
        FGraph.SetAudioRenderer(FSound.get());
        FPlayer.SetFilterGraph(&FGraph);
    }
    ~TGraphPreviewPlayer() override
    {
        // Closing first stops the graph and drops the stream registration before the renderers are
        // unhooked from it.
        Close();
        FPlayer.SetFilterGraph(nullptr);
        FGraph.SetVideoRenderer(nullptr);
        FGraph.SetAudioRenderer(nullptr);
    }

    bool Open(const TOneFile& job) override
    {
        // Each open starts closed and resets the input format and the start and end times, so one
        // job's settings never carry over to the next.
        Close();
        FPlayer.SetInputFormat("");
        FPlayer.SetStartTime(0);
        FPlayer.SetEndTime(0);
        FPlayer.SetAudioIndex(job.AudioStream);
        std::string url;
        try {
            if (job.IsDVD) {
                FDvd = std::make_unique<TDvdStream>(job.Source.DVDPath, job.Source.DVDTitle, 1,
                                                    job.Source.DVDFromChapter, job.Source.DVDToChapter);
                // The registration gives the DVD stream a URL that the player opens. Close resets
                // it before the stream it refers to.
                FRegistration = std::make_unique<TAVStreamRegistration>(FDvd.get());
                url = FRegistration->Url();
            } else if (job.IsAudioCD) {
                FCd = TCdTrackStream::ForTrackTimes(job.CDDrive, job.TrackStart, job.TrackEnd);
                FRegistration = std::make_unique<TAVStreamRegistration>(FCd.get());
                // The CD track stream is read with the wav input format forced.
                FPlayer.SetInputFormat("wav");
                url = FRegistration->Url();
            } else {
                url = job.FileName;
            }
        } catch (const std::exception& e) {
            qWarning("movelta: the preview cannot open %s: %s", job.FileName.c_str(), e.what());
            Close();
            return false;
        }
        if (!FPlayer.OpenFile(url)) {
            Close();
            return false;
        }
        // The graph is only activated once the player has opened the input.
        FGraph.SetActive(true);
        FPlayer.SetSeekPositionMode(spBackwardRequest);
        FOpened = true;
        return true;
    }
    void Play() override
    {
        if (FOpened)
            FGraph.Play();
    }
    void Pause() override
    {
        if (FOpened)
            FGraph.Pause();
    }
    void Stop() override { Close(); }
    bool Paused() const override { return FOpened && FGraph.State() == playback::TFilterState::Paused; }
    bool Stopped() const override { return !FOpened || FGraph.State() == playback::TFilterState::Stopped; }
    int64_t DurationMs() const override { return FOpened ? FGraph.Duration() / kUnitsPerMs : 0; }
    // A negative graph position is reported as 0.
    int64_t PositionMs() const override { return FOpened ? std::max<int64_t>(FGraph.Position() / kUnitsPerMs, 0) : 0; }
    void Seek(int64_t ms) override
    {
        if (FOpened)
            FGraph.SetPosition(std::clamp<int64_t>(ms, 0, std::max<int64_t>(DurationMs(), 0)) * kUnitsPerMs);
    }
    void SetVolume(int volume) override
    {
        // The clamped value is stored even while nothing is open, and Volume returns it.
        FVolume = std::clamp(volume, 0, 10000);
        FGraph.SetVolume(FVolume);
    }
    int Volume() const override { return FVolume; }
    QImage Snapshot() const override
    {
        if (!FOpened)
            return {};
        TAVPicture32 picture;
        try {
            // No current picture, a zero width, or an exception from the player all give a null
            // image.
            if (!FPlayer.CurrentPicture(picture) || picture.width <= 0)
                return {};
        } catch (const std::exception& e) {
            qDebug("movelta: no snapshot of this input: %s", e.what());
            return {};
        }
        // The QImage only wraps the picture's bytes (4 per pixel, one row every width*4 bytes).
        // The copy is needed because that buffer ends with this call.
        QImage image(picture.bgra.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGB32);
        return image.copy();
    }
    QWidget* VideoWidget() override { return FVideo; }

private:
    // Close is harmless when nothing is open. Open, Stop and the destructor all use it.
    void Close()
    {
        FOpened = false;
        FGraph.SetActive(false);
        FRegistration.reset();
        FDvd.reset();
        FCd.reset();
        FVideo->Clear();
    }

    playback::TFilterGraph FGraph;
    TAVVideoWidget* FVideo;
    std::unique_ptr<playback::TAudioRenderer> FSound;
    mutable TAVPlayer FPlayer;  // taking the current picture is not const there
    std::unique_ptr<TDvdStream> FDvd;
    std::unique_ptr<TCdTrackStream> FCd;
    std::unique_ptr<TAVStreamRegistration> FRegistration;
    bool FOpened = false;
    // Out of the 0..10000 range used by SetVolume.
    int FVolume = 8000;
};

}  // namespace

// The video widget is created as a child of videoParent, and callers reach it through VideoWidget.
std::unique_ptr<IPreviewPlayer> MakePreviewPlayer(QWidget* videoParent)
{
    return std::make_unique<TGraphPreviewPlayer>(videoParent);
}
