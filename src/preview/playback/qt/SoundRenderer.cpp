// SPDX-License-Identifier: GPL-3.0-or-later
#include "preview/playback/qt/SoundRenderer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

using namespace playback;

namespace {

// Single producer (the streaming thread), single consumer (the sound thread); neither side waits.
class SoundRing {
public:
    explicit SoundRing(size_t capacity) : buffer_(capacity) {}
    size_t Capacity() const { return buffer_.size(); }
    size_t Available() const
    {
        const size_t w = write_.load(std::memory_order_acquire);
        const size_t r = std::max(read_.load(std::memory_order_acquire), skipTo_.load(std::memory_order_acquire));
        return w - std::min(r, w);
    }
    size_t Free() const { return Capacity() - Available(); }
    // Writes all or nothing.
    bool Write(const uint8_t* data, size_t n)
    {
        if (n > Free())
            return false;
        const size_t w = write_.load(std::memory_order_relaxed);
        for (size_t i = 0; i < n;) {
            const size_t at = (w + i) % buffer_.size();
            const size_t chunk = std::min(n - i, buffer_.size() - at);
            std::memcpy(buffer_.data() + at, data + i, chunk);
            i += chunk;
        }
        write_.store(w + n, std::memory_order_release);
        return true;
    }
    // Reads up to n bytes; returns how many. Bytes written before the last Drop are skipped.
    size_t Read(uint8_t* data, size_t n)
    {
        size_t r = read_.load(std::memory_order_relaxed);
        const size_t skip = skipTo_.load(std::memory_order_acquire);
        if (skip > r)
            r = skip;
        n = std::min(n, size_t(write_.load(std::memory_order_acquire) - r));
        for (size_t i = 0; i < n;) {
            const size_t at = (r + i) % buffer_.size();
            const size_t chunk = std::min(n - i, buffer_.size() - at);
            std::memcpy(data + i, buffer_.data() + at, chunk);
            i += chunk;
        }
        read_.store(r + n, std::memory_order_release);
        return n;
    }
    // Called by the producer: everything written so far is dropped by the next read.
    void Drop() { skipTo_.store(write_.load(std::memory_order_relaxed), std::memory_order_release); }

private:
    std::vector<uint8_t> buffer_;
    std::atomic<size_t> write_{0};
    std::atomic<size_t> read_{0};
    std::atomic<size_t> skipTo_{0};
};

// What the device pulls: the ring's bytes, then silence; never waits.
class RingDevice : public QIODevice {
public:
    explicit RingDevice(std::shared_ptr<SoundRing> ring) : ring_(std::move(ring)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return 1 << 16; }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const size_t got = ring_->Read(reinterpret_cast<uint8_t*>(data), size_t(max));
        std::memset(data + got, 0, size_t(max) - got);
        return max;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<SoundRing> ring_;
};

// The device object and its I/O live on the window's thread; the renderer's control calls reach it by
// queued calls, so no call waits for the device.
class DeviceSide : public QObject {
public:
    explicit DeviceSide(const QAudioDevice& device) : device_(device) {}
    ~DeviceSide() override
    {
        if (sink_)
            sink_->stop();
    }
    void Open(const QAudioFormat& format, std::shared_ptr<SoundRing> ring)
    {
        if (sink_)
            sink_->stop();
        sink_.reset();
        io_ = std::make_unique<RingDevice>(std::move(ring));
        sink_ = std::make_unique<QAudioSink>(device_, format);
        sink_->setVolume(volume_);
    }
    void Start()
    {
        if (!sink_)
            return;
        if (sink_->state() == QAudio::SuspendedState)
            sink_->resume();
        else if (sink_->state() != QAudio::ActiveState && sink_->state() != QAudio::IdleState)
            sink_->start(io_.get());
    }
    void Suspend()
    {
        if (sink_ && sink_->state() == QAudio::ActiveState)
            sink_->suspend();
    }
    void Stop()
    {
        if (sink_)
            sink_->stop();
    }
    void SetVolume(double v)
    {
        volume_ = v;
        if (sink_)
            sink_->setVolume(v);
    }

private:
    QAudioDevice device_;
    std::unique_ptr<RingDevice> io_;
    std::unique_ptr<QAudioSink> sink_;
    double volume_ = 1.0;
};

class QtSoundRenderer : public TAudioRenderer {
public:
    explicit QtSoundRenderer(const QAudioDevice& device)
        : TAudioRenderer("Default DirectSound Device"), side_(new DeviceSide(device)),
          ring_(std::make_shared<SoundRing>(4096))
    {}
    ~QtSoundRenderer() override
    {
        // The device side is stopped and deleted on the window's thread.
        Post([](DeviceSide* s) { s->Stop(); });
        side_->deleteLater();
    }

    void SetVolume(int volume) override
    {
        TAudioRenderer::SetVolume(volume);
        Post([v = Volume() / 10000.0](DeviceSide* s) { s->SetVolume(v); });
    }
    void Run(TReferenceTime start) override
    {
        TBaseRenderer::Run(start);
        Post([](DeviceSide* s) { s->Start(); });
    }
    void Pause() override
    {
        TBaseRenderer::Pause();
        Post([](DeviceSide* s) { s->Suspend(); });
    }
    void Stop() override
    {
        TBaseRenderer::Stop();
        Post([](DeviceSide* s) { s->Stop(); });
    }
    HRESULT ReceiveConnection(const TMediaType& mt) override
    {
        HRESULT hr = TBaseRenderer::ReceiveConnection(mt);
        if (hr != S_OK)
            return hr;
        QAudioFormat format;
        format.setSampleRate(int(mt.wave.nSamplesPerSec));
        format.setChannelCount(mt.wave.nChannels);
        format.setSampleFormat(QAudioFormat::Int16);
        {
            std::lock_guard lock(mutex_);
            bytesPerSecond_ = int(mt.wave.nAvgBytesPerSec);
            // Room for a quarter of a second: what the sound leads the clock by.
            ring_ = std::make_shared<SoundRing>(size_t(std::max(bytesPerSecond_ / 4, 4096)));
        }
        std::shared_ptr<SoundRing> ring = ring_;
        Post([format, ring](DeviceSide* s) { s->Open(format, ring); });
        return S_OK;
    }

protected:
    // Sound goes into the ring ahead of its time, by the ring's length, so that it is heard on time.
    HRESULT RenderSample(TMediaSample& sample, std::unique_lock<std::mutex>& lock) override
    {
        const uint8_t* data = sample.GetPointer();
        const size_t n = size_t(sample.GetActualDataLength());
        while (!ring_->Write(data, n)) {
            if (!WaitFor(lock, 5))
                return S_FALSE;
        }
        return S_OK;
    }
    void OnFlush() override { ring_->Drop(); }
    TReferenceTime Lead() const override { return UNITS / 5; }

private:
    template <typename F>
    void Post(F f)
    {
        QPointer<DeviceSide> side = side_;
        QMetaObject::invokeMethod(
            side_,
            [side, f] {
                if (side)
                    f(side.data());
            },
            Qt::QueuedConnection);
    }

    DeviceSide* side_;
    std::shared_ptr<SoundRing> ring_;  // shared with the device side, which may still read it
    int bytesPerSecond_ = 0;
};

}  // namespace

std::unique_ptr<TAudioRenderer> CreateSoundRenderer()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        SetDefaultSpeakerCountProvider([] { return 2; });
        return std::make_unique<TNullAudioRenderer>();
    }
    const int channels = device.maximumChannelCount();
    SetDefaultSpeakerCountProvider([channels] { return channels; });
    return std::make_unique<QtSoundRenderer>(device);
}
