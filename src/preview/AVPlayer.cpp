// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/AVPlayer.h"

#include "base/StringFormat.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

using namespace playback;

namespace {

bool SameText(const std::string& a, const std::string& b)
{
    // Both texts are trimmed and compared ignoring case, so " Scale " equals "scale" and setting
    // it does not reapply the filters.
    return strcasecmp(movelta::Trim(a).c_str(), movelta::Trim(b).c_str()) == 0;
}

}  // namespace

TAVPlayer::TAVPlayer() = default;

TAVPlayer::~TAVPlayer()
{
    // Leaving the graph first deactivates it while the source still exists; only then is the
    // source released.
    SetFilterGraph(nullptr);
    FFilter.reset();
}

void TAVPlayer::SetFilterGraph(TFilterGraph* graph)
{
    // Setting the same graph again does nothing, so the player is never inserted into its list
    // twice.
    if (graph == FFilterGraph)
        return;
    if (FFilterGraph) {
        // The old graph is deactivated only when it is active and this player has a source in it.
        if (FFilterGraph->Active() && FFilter)
            FFilterGraph->SetActive(false);
        FFilterGraph->RemoveFilterMember(this);
    }
    FFilterGraph = graph;
    if (FFilterGraph)
        FFilterGraph->InsertFilterMember(this);
}

void TAVPlayer::ForgetGraph(TFilterGraph* graph)
{
    // Called by the graph itself; only the pointer is cleared, without removing the member from
    // the graph's list.
    if (graph == FFilterGraph)
        FFilterGraph = nullptr;
}

void TAVPlayer::Close()
{
    if (FFilterGraph && FFilterGraph->Active() && FFilter)
        FFilterGraph->SetActive(false);
    FFilter.reset();
}

bool TAVPlayer::OpenFile(const std::string& fileName)
{
    // The previous source leaves the graph before it is replaced.
    Close();
    // Every stored setting is copied into the new source before Load; stream indexes left at -1
    // leave the choice to the source.
    auto source = std::make_unique<TFFPushSource>();
    TFFPushSource& s = *source;
    s.SetThreadCount(FThreadCount);
    s.SetVideoFilters(FVideoFilters);
    s.SetAudioFilters(FAudioFilters);
    s.SetDisableAudio(FDisableAudio);
    s.SetDisableVideo(FDisableVideo);
    s.SetOnBuffer(FOnBuffer);
    s.SetOnPlaybackFinished(FOnPlaybackFinished);
    s.SetOnAudioBuffer(FOnAudioBuffer);
    s.SetOnSubtitle(FOnSubtitle);
    s.SetOnReadFrame(FOnReadFrame);
    s.SetShowMode(FShowMode);
    s.SetInputFormat(FInputFormat);
    s.SetStartTime(FStartTime);
    s.SetEndTime(FEndTime);
    s.SetOptions(FOptions);
    s.SetFrameRate(FFrameRate);
    s.SetAudioCodec(FAudioCodec);
    s.SetDisableSubtitle(FDisableSubtitle);
    s.SetTimeout(FTimeout);
    if (FAudioIndex != -1)
        s.SetAudioStreamIndex(FAudioIndex);
    if (FVideoIndex != -1)
        s.SetVideoStreamIndex(FVideoIndex);
    HRESULT hr;
    // An exception from Load counts as a failure; the new source is freed on return, FFilter stays
    // empty after Close, and FFileName keeps the previous name.
    try {
        hr = s.Load(fileName.c_str(), nullptr);
    } catch (const std::exception&) {
        hr = E_FAIL;
    }
    // Any code other than S_OK, including other success codes, counts as failure.
    if (hr != S_OK)
        return false;
    FFilter = std::move(source);
    FFileName = fileName;
    return true;
}

void TAVPlayer::NotifyFilter(TFilterOperation operation)
{
    // The graph drives the source: foAdded connects its pins, foRemoving stops it, foRemoved
    // releases it, and foRefresh takes the member out of the list and puts it back.
    switch (operation) {
    case foAdded:
        Connect();
        break;
    case foRemoving:
        if (FFilter && FFilter->State() != TFilterState::Stopped)
            FFilter->Stop();
        break;
    case foRemoved:
        FFilter.reset();
        break;
    case foRefresh:
        if (FFilterGraph) {
            FFilterGraph->RemoveFilterMember(this);
            FFilterGraph->InsertFilterMember(this);
        }
        break;
    }
}

void TAVPlayer::Connect()
{
    if (!FFilter || !FFilterGraph)
        return;
    TFFPushSource& s = *FFilter;
    TFilterGraph& graph = *FFilterGraph;
    if (s.HasVideo()) {
        bool connected;
        // RGB32 goes through the graph's own Render instead of a direct link to the video
        // renderer.
        if (FShowMode == smRgb32) {
            s.SetShowMode(smRgb32);
            connected = Succeeded(graph.Render(s.GetPin(smRgb32)));
        } else {
            TVideoRenderer* renderer = graph.VideoRenderer();
            // Any mode other than RGB32 needs a video renderer on the graph, and its absence
            // throws.
            if (!renderer)
                throw EAVPlayerError("No valid Video Renderer");
            s.SetShowMode(FShowMode);
            connected = Succeeded(graph.Connect(s.GetPin(FShowMode), renderer));
            if (!connected) {
                // When the chosen format is refused the other of NV12 and YV12 is tried, then
                // RGB32; FShowMode keeps the format reached, so the next opening starts with it.
                const TAVShowMode other = FShowMode == smNv12 ? smYv12 : smNv12;
                s.SetShowMode(other);
                connected = Succeeded(graph.Connect(s.GetPin(other), renderer));
                if (connected) {
                    FShowMode = other;
                } else {
                    s.SetShowMode(smRgb32);
                    connected = Succeeded(graph.Render(s.GetPin(smRgb32)));
                    FShowMode = smRgb32;
                }
            }
        }
        if (connected)
            s.SetVideoConnected(true);
        else
            s.SetDisableVideo(true);  // nothing takes the pictures: the reader drops them
    }
    // Sound is rendered only when the source has sound and a chosen audio stream.
    if (s.HasAudio() && s.AudioStreamIndex() >= 0)
        graph.Render(s.GetPin(3));
}

TFFPushSource& TAVPlayer::RequireSource() const
{
    // Used by the members that cannot give a neutral value without a source; these throw instead.
    if (!FFilter)
        throw EAVPlayerError("No movie opened");
    return *FFilter;
}

void TAVPlayer::SetVideoFilters(const std::string& value)
{
    if (SameText(value, FVideoFilters))
        return;
    FVideoFilters = value;
    if (FFilter)
        FFilter->SetVideoFilters(value);
}

void TAVPlayer::SetAudioFilters(const std::string& value)
{
    if (SameText(value, FAudioFilters))
        return;
    FAudioFilters = value;
    if (FFilter)
        FFilter->SetAudioFilters(value);
}

void TAVPlayer::SetDisableAudio(bool value)
{
    FDisableAudio = value;
    if (FFilter)
        FFilter->SetDisableAudio(value);
}

void TAVPlayer::SetDisableVideo(bool value)
{
    FDisableVideo = value;
    if (FFilter)
        FFilter->SetDisableVideo(value);
}

void TAVPlayer::SetDisableSubtitle(bool value)
{
    FDisableSubtitle = value;
    if (FFilter)
        FFilter->SetDisableSubtitle(value);
}

void TAVPlayer::SetShowMode(TAVShowMode value)
{
    // The mode is only stored; an open source takes it at its next Connect.
    if (FFilterGraph && FFilterGraph->Active())
        throw EAVPlayerError("Can not change ShowMode when filtergraph is active!");
    FShowMode = value;
}

int TAVPlayer::AudioIndex() const
{
    return FFilter ? FFilter->AudioStreamIndex() : -1;
}

void TAVPlayer::SetAudioIndex(int value)
{
    // The index is kept for later openings as well as passed to the open source.
    FAudioIndex = value;
    if (FFilter)
        FFilter->SetAudioStreamIndex(value);
}

int TAVPlayer::VideoIndex() const
{
    return FFilter ? FFilter->VideoStreamIndex() : -1;
}

void TAVPlayer::SetVideoIndex(int value)
{
    FVideoIndex = value;
    if (FFilter)
        FFilter->SetVideoStreamIndex(value);
}

int TAVPlayer::SubtitleIndex() const
{
    return FFilter ? FFilter->SubtitleStreamIndex() : -1;
}

void TAVPlayer::SetSubtitleIndex(int value)
{
    // Unlike the audio and video indexes, the subtitle index is not kept for the next opening.
    RequireSource().SetSubtitleStreamIndex(value);
}

TAVSeekPositionMode TAVPlayer::SeekPositionMode() const
{
    return RequireSource().SeekPositionMode();
}

void TAVPlayer::SetSeekPositionMode(TAVSeekPositionMode value)
{
    RequireSource().SetSeekPositionMode(value);
}

int TAVPlayer::VideoWidth() const
{
    return FFilter ? FFilter->VideoWidth() : 0;
}
int TAVPlayer::VideoHeight() const
{
    return FFilter ? FFilter->VideoHeight() : 0;
}
int TAVPlayer::VideoStreamCount() const
{
    return FFilter ? FFilter->VideoStreamCount() : 0;
}
int TAVPlayer::AudioStreamCount() const
{
    return FFilter ? FFilter->AudioStreamCount() : 0;
}
int TAVPlayer::SubtitleStreamCount() const
{
    return FFilter ? FFilter->SubtitleStreamCount() : 0;
}
bool TAVPlayer::HasVideo() const
{
    return FFilter && FFilter->HasVideo();
}
bool TAVPlayer::HasAudio() const
{
    return FFilter && FFilter->HasAudio();
}
bool TAVPlayer::HasSubtitle() const
{
    return FFilter && FFilter->HasSubtitle();
}
int TAVPlayer::Channels() const
{
    return FFilter ? FFilter->Channels() : 0;
}
int TAVPlayer::BitsPerSample() const
{
    return FFilter ? FFilter->BitsPerSample() : 0;
}
int TAVPlayer::SampleRate() const
{
    return FFilter ? FFilter->SampleRate() : 0;
}
double TAVPlayer::FrameRate() const
{
    return FFilter ? FFilter->FrameRateValue() : 0;
}

std::vector<std::string> TAVPlayer::MetaDatas() const
{
    return FFilter ? FFilter->MetaDatas() : std::vector<std::string>();
}

const std::vector<std::unique_ptr<TAVStreamProperties>>& TAVPlayer::VideoStreamProperties() const
{
    return RequireSource().VideoStreamProperties();
}

const std::vector<std::unique_ptr<TAVStreamProperties>>& TAVPlayer::AudioStreamProperties() const
{
    return RequireSource().AudioStreamProperties();
}

const std::vector<std::unique_ptr<TAVStreamProperties>>& TAVPlayer::SubtitleStreamProperties() const
{
    return RequireSource().SubtitleStreamProperties();
}

std::string TAVPlayer::GetShoutcastMeta() const
{
    return FFilter ? FFilter->StreamTitle() : std::string();
}

void TAVPlayer::SaveToBitmap(const std::string& fileName)
{
    // A source without any video stream counts as no video.
    if (!FFilter || FFilter->VideoStreamCount() == 0)
        throw EAVPlayerError("No video opened");
    FFilter->SaveToBitmap(fileName, nullptr);
}

void TAVPlayer::SaveToBitmap(std::vector<uint8_t>& stream)
{
    if (!FFilter || FFilter->VideoStreamCount() == 0)
        throw EAVPlayerError("No video opened");
    // The empty file name with a byte vector makes the source write the bitmap into the vector.
    FFilter->SaveToBitmap(std::string(), &stream);
}

bool TAVPlayer::CurrentPicture(TAVPicture32& picture)
{
    if (!FFilter || FFilter->VideoStreamCount() == 0)
        throw EAVPlayerError("No video opened");
    return FFilter->CurrentPicture(picture);
}
