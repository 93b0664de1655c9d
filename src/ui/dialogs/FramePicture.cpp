// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/FramePicture.h"

#include "dvd/DvdStream.h"
#include "engine/StreamProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Scales by the smaller of the two box ratios so the picture fits both ways. For example, 720x576
// in a 360x360 box gives min(0.5, 0.625) = 0.5, so 360x288. Each side is at least 2.
QSize FitPicture(int width, int height, const QSize& box)
{
    if (width <= 0 || height <= 0)
        return box;
    const double scale = std::min(double(box.width()) / width, double(box.height()) / height);
    return {std::max(int(width * scale), 2), std::max(int(height * scale), 2)};
}

TFramePicture::TFramePicture(QObject* parent) : QObject(parent)
{
    // Play drives this timer. When Step reports the end, the timer stops and PlaybackFinished is
    // emitted once.
    connect(&FTimer, &QTimer::timeout, this, [this] {
        if (!Step()) {
            Pause();
            emit PlaybackFinished();
        }
    });
}

TFramePicture::~TFramePicture()
{
    Close();
}

bool TFramePicture::OpenFile(const std::string& fileName, int width, int height)
{
    Close();
    return Open(fileName, width, height);
}

bool TFramePicture::OpenDvd(const std::string& path, int title, int from, int through, int width, int height)
{
    Close();
    // Angle 1 is fixed. The registration exposes the stream under a URL that the probe opens.
    // Close resets the probe first, then the registration, then the stream, so neither is used
    // after it is gone.
    FDvd = std::make_unique<TDvdStream>(path, title, 1, from, through);
    FRegistration = std::make_unique<TAVStreamRegistration>(FDvd.get());
    return Open(FRegistration->Url(), width, height);
}

bool TFramePicture::Open(const std::string& url, int width, int height)
{
    auto probe = std::make_unique<TAVProbe>();
    probe->SetFileName(url);
    // Sizes below 2 are raised to 2, as FitPicture does.
    probe->SetThumbnailWidth(std::max(width, 2));
    probe->SetThumbnailHeight(std::max(height, 2));
    try {
        // An exception while opening makes Open return false.
        probe->SetActive(true);
    } catch (const std::exception&) {
        return false;
    }
    // A source without video or without a first picture is refused, and Close also drops a DVD
    // stream opened for it.
    if (!probe->Active() || !probe->HasVideo() || probe->Bitmap().Empty()) {
        Close();
        return false;
    }
    FProbe = std::move(probe);
    TakePicture();
    return true;
}

void TFramePicture::Close()
{
    FTimer.stop();
    FProbe.reset();
    FRegistration.reset();
    FDvd.reset();
    FPicture = QImage();
}

int TFramePicture::VideoWidth() const
{
    return FProbe ? FProbe->VideoWidth() : 0;
}

int TFramePicture::VideoHeight() const
{
    return FProbe ? FProbe->VideoHeight() : 0;
}

double TFramePicture::FrameRate() const
{
    double rate = FProbe ? FProbe->VideoFrameRate() : 0;
    // Rates outside (0, 1000) fall back to 25, so Seek, StepBack and Play never divide by zero.
    return rate > 0 && rate < 1000 ? rate : 25.0;
}

int64_t TFramePicture::DurationMs() const
{
    return FProbe ? static_cast<int64_t>(FProbe->Duration() * 1000) : 0;
}

int64_t TFramePicture::PositionMs() const
{
    // Timestamps are in microseconds and counted from the stream's start time. A position before
    // the start shows as 0.
    return FProbe ? std::max<int64_t>((FProbe->TimeStamp() - FProbe->StartTime()) / 1000, 0) : 0;
}

void TFramePicture::TakePicture()
{
    const TAVProbeBitmap& b = FProbe->Bitmap();
    QImage picture(b.Width(), b.Height(), QImage::Format_RGB32);
    for (int y = 0; y < b.Height(); ++y)
        std::memcpy(picture.scanLine(y), b.Row(y), size_t(b.Width()) * 4);
    FPicture = picture;
    emit PictureChanged();
}

void TFramePicture::Seek(int64_t ms)
{
    if (!FProbe)
        return;
    // The target is clamped to 0..duration. With an unknown duration (0), every seek goes to 0.
    ms = std::clamp<int64_t>(ms, 0, std::max<int64_t>(DurationMs(), 0));
    // Seeking lands on the key picture before the time; decode on to the picture that shows at it.
    FProbe->SetTimeStamp(ms * 1000);
    // Half a picture's length in ms. At 25 fps this is 20 ms, so decoding stops once the position
    // is within 20 ms before the target.
    const double half = 500.0 / FrameRate();
    while (!FProbe->Eof() && PositionMs() + half < ms) {
        int64_t before = FProbe->TimeStamp();
        FProbe->NextFrame();
        // A frame that does not move the timestamp ends the loop, so it cannot spin on a decoder
        // that makes no progress.
        if (FProbe->TimeStamp() == before)
            break;
    }
    TakePicture();
}

bool TFramePicture::Step()
{
    if (!FProbe || FProbe->Eof())
        return false;
    int64_t before = FProbe->TimeStamp();
    FProbe->NextFrame();
    // At the end, or when the timestamp stands still, the last picture stays and the timer's
    // handler pauses playback.
    if (FProbe->Eof() || FProbe->TimeStamp() == before)
        return false;
    TakePicture();
    return true;
}

void TFramePicture::StepBack()
{
    // Goes back one picture's length by seeking, since decoding only runs forward. At 25 fps this
    // is 40 ms; at 29.97 fps it rounds to 33 ms.
    if (FProbe)
        Seek(PositionMs() - static_cast<int64_t>(std::lround(1000.0 / FrameRate())));
}

void TFramePicture::Play()
{
    // The interval is the picture length truncated to whole ms: 40 at 25 fps, 33 at 29.97.
    // Pictures come as fast as the timer and decoding allow, with no clock behind them.
    if (FProbe)
        FTimer.start(static_cast<int>(1000.0 / FrameRate()));
}

void TFramePicture::Pause()
{
    FTimer.stop();
}
