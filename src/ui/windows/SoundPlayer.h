// SPDX-License-Identifier: GPL-3.0-or-later
// Plays the batch driver's three short sounds asynchronously on the default output device. Without a
// sound device nothing is heard and nothing is reported.
#pragma once

#include <QObject>

#include <memory>
#include <string>

class QAudioSink;
class QBuffer;

class TSoundPlayer : public QObject {
public:
    explicit TSoundPlayer(QObject* parent = nullptr);
    ~TSoundPlayer() override;
    // Starts the sound of that name ("complete", "beep", "error") and returns at once; a sound still
    // playing is cut off.
    void Play(const std::string& name);
    // Off: every call is silent (tests, or a machine without sound).
    bool Enabled = true;

private:
    std::unique_ptr<QAudioSink> FSink;
    std::unique_ptr<QBuffer> FBuffer;
};
