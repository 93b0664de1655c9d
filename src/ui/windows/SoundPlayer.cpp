// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/windows/SoundPlayer.h"

#include "batch/Sounds.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtEndian>

TSoundPlayer::TSoundPlayer(QObject* parent) : QObject(parent) {}

TSoundPlayer::~TSoundPlayer()
{
    // The sink is stopped before the members go. FBuffer is declared after FSink, so it is
    // destroyed first.
    if (FSink)
        FSink->stop();
}

void TSoundPlayer::Play(const std::string& name)
{
    if (!Enabled)
        return;
    QByteArray wave = SoundWave(name);
    // RIFF header: channels at 22, sample rate at 24, bits per sample at 34, samples after 44 bytes.
    if (wave.size() <= 44)
        return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return;
    const auto* h = reinterpret_cast<const uchar*>(wave.constData());
    QAudioFormat format;
    format.setChannelCount(qFromLittleEndian<quint16>(h + 22));
    format.setSampleRate(static_cast<int>(qFromLittleEndian<quint32>(h + 24)));
    // Eight bits per sample is unsigned 8-bit; any other width is treated as signed 16-bit.
    format.setSampleFormat(qFromLittleEndian<quint16>(h + 34) == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        return;
    // The old sink is stopped before its buffer is replaced, which cuts off a sound still playing.
    if (FSink)
        FSink->stop();
    FBuffer = std::make_unique<QBuffer>();
    // Only the samples after the 44-byte header go to the sink.
    FBuffer->setData(wave.mid(44));
    FBuffer->open(QIODevice::ReadOnly);
    FSink = std::make_unique<QAudioSink>(device, format);
    FSink->start(FBuffer.get());
}
