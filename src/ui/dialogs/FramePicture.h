// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of a source for a dialog's preview: opens a file or a DVD title (through its title
// stream), decodes the picture at a time or the next one, scaled to a given size. Play is a timer
// that steps picture by picture; there is no sound.
#pragma once

#include "media/AVProbe.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <memory>
#include <string>

class TDvdStream;
class TAVStreamRegistration;

// A width x height picture fitted into box, keeping its shape (the whole box when the size is unknown).
QSize FitPicture(int width, int height, const QSize& box);

class TFramePicture : public QObject {
    Q_OBJECT
public:
    explicit TFramePicture(QObject* parent = nullptr);
    ~TFramePicture() override;

    // Opens a media file; pictures are scaled to width x height. False when it has no picture.
    bool OpenFile(const std::string& fileName, int width, int height);
    // Opens chapters from..through of a DVD title (angle 1). Throws the DVD messages.
    bool OpenDvd(const std::string& path, int title, int from, int through, int width, int height);
    void Close();
    bool Opened() const { return FProbe != nullptr; }

    // Source picture size and frame rate (25 when unknown).
    int VideoWidth() const;
    int VideoHeight() const;
    double FrameRate() const;
    int64_t DurationMs() const;
    int64_t PositionMs() const;
    const QImage& Picture() const { return FPicture; }

    // The picture shown at ms (the last one that starts at or before it).
    void Seek(int64_t ms);
    // One picture on; false at the end.
    bool Step();
    // One picture back.
    void StepBack();
    void Play();
    void Pause();
    bool Playing() const { return FTimer.isActive(); }

signals:
    void PictureChanged();
    void PlaybackFinished();

private:
    bool Open(const std::string& url, int width, int height);
    void TakePicture();

    std::unique_ptr<TDvdStream> FDvd;
    std::unique_ptr<TAVStreamRegistration> FRegistration;
    std::unique_ptr<TAVProbe> FProbe;
    QImage FPicture;
    QTimer FTimer;
};
