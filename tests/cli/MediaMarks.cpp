// SPDX-License-Identifier: GPL-3.0-or-later
#include "MediaMarks.h"

#include "TestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <memory>

namespace marks {

namespace {
// The frame number is drawn as nine binary boxes, so it counts pictures 0 to 511 and then wraps.
constexpr int kCodeBits = 9;

// The boxes of the frame code and the flash, as filter text for a 320x240 picture at the rate.
std::string PictureFilters(int rate)
{
    // Box k is 32 pixels wide at x = 32k across the top 60 rows, and is lit when bit k of the
    // picture number n is 1; picture 5 lights boxes 0 and 2. The lower half flashes white for 0.2
    // s starting at each odd second (1 s, 3 s, ...). Commas inside the expressions are escaped so
    // that the filter graph does not split on them.
    std::string f = "color=c=black:s=320x240:r=" + std::to_string(rate);
    for (int bit = 0; bit < kCodeBits; bit++)
        f += ",drawbox=x=" + std::to_string(bit * 32) + ":y=0:w=32:h=60:c=white:t=fill:enable='mod(floor(n/" +
             std::to_string(1 << bit) + ")\\,2)'";
    f += ",drawbox=x=0:y=120:w=320:h=120:c=white:t=fill:enable='between(mod(t\\,2)\\,1\\,1.2)'";
    return f;
}

// Mean of plane 0 over the rectangle, read one byte per sample; the rectangle must lie inside the
// picture.
double Luma(const AVFrame* f, int x0, int y0, int w, int h)
{
    double sum = 0;
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++)
            sum += f->data[0][y * f->linesize[0] + x];
    return sum / (w * h);
}

struct Decoder {
    AVCodecContext* ctx = nullptr;
    ~Decoder() { avcodec_free_context(&ctx); }
};
}  // namespace

// The tone is a 1 kHz beep at 0.8 amplitude lasting 0.1 s, starting with each flash. "-t" stops
// the output after the given seconds, and the codec arguments follow it.
bool MakeMarkedClip(const std::string& path, int rate, double seconds, const std::vector<std::string>& codecArgs)
{
    std::vector<std::string> args = {
        "-f", "lavfi",
        "-i", PictureFilters(rate),
        "-f", "lavfi",
        "-i", "aevalsrc='if(between(mod(t\\,2)\\,1\\,1.1)\\,0.8*sin(2*PI*1000*t)\\,0)':s=48000",
        "-t", std::to_string(seconds)};
    args.insert(args.end(), codecArgs.begin(), codecArgs.end());
    args.push_back(path);
    return testsupport::Ffmpeg(args);
}

Marks ReadMarks(const std::string& path)
{
    Marks m;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0)
        return m;
    // Closes the input on every later return, including the early ones.
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> closeFmt(&fmt, avformat_close_input);
    if (avformat_find_stream_info(fmt, nullptr) < 0)
        return m;
    int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    Decoder dec[2];
    int index[2] = {vi, ai};
    for (int k = 0; k < 2; k++) {
        if (index[k] < 0)
            continue;
        AVStream* st = fmt->streams[index[k]];
        const AVCodec* c = avcodec_find_decoder(st->codecpar->codec_id);
        dec[k].ctx = avcodec_alloc_context3(c);
        avcodec_parameters_to_context(dec[k].ctx, st->codecpar);
        dec[k].ctx->pkt_timebase = st->time_base;
        // A decoder that fails to open gives back the marks as they stand, with nothing counted.
        if (avcodec_open2(dec[k].ctx, c, nullptr) < 0)
            return m;
    }
    SwrContext* swr = nullptr;
    bool flashOn = false;
    double lastLoud = -10;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&](int k) {
        while (avcodec_receive_frame(dec[k].ctx, frame) >= 0) {
            AVStream* st = fmt->streams[index[k]];
            // A frame without a timestamp is placed at 0 s.
            double t = frame->best_effort_timestamp == AV_NOPTS_VALUE
                           ? 0
                           : double(frame->best_effort_timestamp) * av_q2d(st->time_base);
            if (k == 0) {
                int w = frame->width, h = frame->height;
                // Only the first decoded picture's code is read. Each sample window is centred in
                // its box and scaled to the picture: at 320x240, bit 3 is read over x 104..120 and
                // y 15..45.
                if (m.pictures++ == 0) {
                    m.firstPictureTime = t;
                    m.firstPicture = 0;
                    for (int bit = 0; bit < kCodeBits; bit++)
                        if (Luma(frame, bit * w / 10 + w / 40, h / 16, w / 20, h / 8) > 128)
                            m.firstPicture |= 1 << bit;
                }
                // The window covers x 40..280 and y 150..210 at 320x240, inside the flashing half.
                // Only a dark-to-lit change records a flash.
                bool on = Luma(frame, w / 8, h * 5 / 8, w * 3 / 4, h / 4) > 128;
                if (on && !flashOn)
                    m.flashes.push_back(t);
                flashOn = on;
            } else {
                // The resampler is built from the first sound frame and turns it into mono float
                // at the same rate.
                if (!swr) {
                    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
                    swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, frame->sample_rate, &frame->ch_layout,
                                        AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                    swr_init(swr);
                }
                // The extra 64 samples leave room for samples that the resampler held back from
                // earlier frames.
                std::vector<float> mono(size_t(frame->nb_samples) + 64);
                uint8_t* out[1] = {reinterpret_cast<uint8_t*>(mono.data())};
                int n = swr_convert(swr, out, int(mono.size()), const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
                for (int i = 0; i < n; i++) {
                    double at = t + double(i) / frame->sample_rate;
                    if (std::fabs(mono[size_t(i)]) > 0.25f) {
                        // A loud sample starts a new beep only when more than 0.5 s have passed
                        // since the last loud one. The start value of -10 lets the first beep
                        // count, and a 0.1 s beep is counted once.
                        if (at - lastLoud > 0.5)
                            m.beeps.push_back(at);
                        lastLoud = at;
                    }
                }
            }
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        for (int k = 0; k < 2; k++)
            if (pkt->stream_index == index[k] && dec[k].ctx && avcodec_send_packet(dec[k].ctx, pkt) >= 0)
                take(k);
        av_packet_unref(pkt);
    }
    // Sending an empty packet flushes each decoder of the frames it still holds, such as delayed
    // B-frames.
    for (int k = 0; k < 2; k++)
        if (dec[k].ctx) {
            avcodec_send_packet(dec[k].ctx, nullptr);
            take(k);
        }
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    return m;
}

// For each flash, the flash time minus the time of the nearest beep. With a flash at 3.04 and
// beeps at 1.0 and 3.0, the result is 0.04. With no beeps, the result is 1e9.
std::vector<double> PictureLeads(const Marks& m)
{
    std::vector<double> out;
    for (double f : m.flashes) {
        double best = 1e9;
        for (double b : m.beeps)
            if (std::fabs(f - b) < std::fabs(best))
                best = f - b;
        out.push_back(best);
    }
    return out;
}

}  // namespace marks
