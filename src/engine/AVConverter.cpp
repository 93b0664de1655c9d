// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/AVConverter.h"

#include "engine/AVConverterEngine.h"
#include "engine/AVMutex.h"
#include "engine/AVReadInputThread.h"
#include "engine/AmrNbEncoder.h"
#include "engine/StreamProtocol.h"

extern "C" {
#include <libavcodec/bsf.h>
#include <libavfilter/avfilter.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>

TAVConverter::TAVConverter()
{
    LoadAVLibraries();
}

TAVConverter::~TAVConverter()
{
    // A running conversion is stopped first and its worker waited for.
    Stop();
    WaitFor();
    if (FSession) {
        avconv::Engine(*this, *FSession).Cleanup();
        delete FSession;
        FSession = nullptr;
    }
}

std::string TAVConverter::LastErrorMessage() const
{
    std::lock_guard lock(FErrorMutex);
    return FLastErrorMessage;
}

void TAVConverter::SetLastErrorMessage(const std::string& v)
{
    std::lock_guard lock(FErrorMutex);
    FLastErrorMessage = v;
}

void TAVConverter::Log(int32_t level, const std::string& text)
{
    if (level <= AV_LOG_ERROR)
        SetLastErrorMessage(text);
    if (OnLog)
        OnLog(this, level, text);
}

int TAVConverter::Progress() const
{
    double duration = FDuration;
    double converted = FConvertedDuration;
    int64_t T = FOptions.RecordingTime;
    int64_t S = FOptions.StartTime;
    int64_t D = std::llround(duration * 1000000);
    double r;
    if (S <= 0 && T >= D) {
        r = duration <= 0 ? 0 : converted / duration * 100;
    } else {
        int64_t m = std::min(T, D - S);
        r = m == 0 ? 0 : converted * 100 * 1000000 / double(m);
    }
    return int(std::nearbyint(r));  // halves to even under the default rounding mode
}

int64_t TAVConverter::GetLeftTime() const
{
    int p = Progress();
    if (p <= 0)
        return 362439;
    return GetUsedTime() * (100 - p) / p;
}

bool TAVConverter::DoStep()
{
    if (OnProgress) {
        try {
            CallMain([this] { OnProgress(this); });
        } catch (...) {
        }
    }
    TAVConvertState state = WaitWhilePaused();
    if (FStopRequested || state == csStopped) {
        DoStopped();
        return false;
    }
    return true;
}

void TAVConverter::DoVideoBuffer(TAVBitmap& Bitmap, double timeStamp, bool& BufferModified)
{
    if (OnVideoBuffer)
        CallMain([&] { OnVideoBuffer(this, Bitmap, timeStamp, BufferModified); });
}

void TAVConverter::DoStopped()
{
    if (OnStopped)
        CallMain([this] { OnStopped(this); });
}

void TAVConverter::DoComplete()
{
    if (OnComplete) {
        try {
            CallMain([this] { OnComplete(this); });
        } catch (...) {
        }
    }
}

void TAVConverter::DoError(const std::string& errorMsg)
{
    bool handled = false;
    std::string last = LastErrorMessage();
    if (OnError)
        OnError(this, errorMsg, last, handled);
    if (!handled) {
        std::string formatted = errorMsg + ":" + last;
        (void)formatted;  // nothing more is done with it
    }
}

void TAVConverter::ConvertSync()
{
    TAVLoggerScope logger(this);
    if (FSession) {
        avconv::Engine(*this, *FSession).Cleanup();
        delete FSession;
    }
    FSession = new avconv::Session();
    FStepCount = 0;
    FLastCounters.clear();
    avconv::Engine engine(*this, *FSession);
    try {
        engine.Setup();
        engine.Transcode();
    } catch (...) {
        engine.Cleanup();
        delete FSession;
        FSession = nullptr;
        throw;
    }
    engine.Cleanup();
    delete FSession;
    FSession = nullptr;
}

bool TAVConverter::Run()
{
    FState = csRunning;
    bool ok = false;
    try {
        ConvertSync();
        ok = true;
    } catch (const std::exception& e) {
        TAVLoggerScope logger(this);
        DoError(e.what());
    }
    if (ok && FState != csStopped && !FStopRequested)
        DoComplete();
    FState = csNone;
    return ok;
}

namespace avconv {

void Engine::Cleanup()
{
    // Record the counters before everything goes.
    converter.FLastCounters.clear();
    for (auto& ost : session.output_streams) {
        TAVConverter::TStreamCounters k;
        k.FramesWritten = ost->frame_number;
        k.PacketsWritten = ost->packets_written;
        k.BytesWritten = ost->bytes_written;
        converter.FLastCounters.push_back(k);
    }
    for (auto& ost : session.output_streams) {
        sws_freeContext(ost->to_bgra);
        sws_freeContext(ost->from_bgra);
        ost->to_bgra = ost->from_bgra = nullptr;
        std::vector<uint8_t>().swap(ost->bgra);
        av_frame_free(&ost->filtered_frame);
        av_frame_free(&ost->last_frame);
        av_packet_free(&ost->pkt);
        if (ost->logfile) {
            std::fclose(ost->logfile);
            ost->logfile = nullptr;
        }
        av_dict_free(&ost->encoder_opts);
        av_dict_free(&ost->swr_opts);
        av_bsf_free(&ost->bsf_ctx);
        if (ost->enc_ctx)
            av_freep(&ost->enc_ctx->stats_in);
        avcodec_free_context(&ost->enc_ctx);
        ost->amr.reset();
    }
    for (auto& ist : session.input_streams) {
        if (ist->dec_ctx) {
            TAVMutexLock lock;
            avcodec_free_context(&ist->dec_ctx);
        }
        av_frame_free(&ist->decoded_frame);
        av_packet_free(&ist->pkt);
        av_dict_free(&ist->decoder_opts);
        av_channel_layout_uninit(&ist->resample_ch_layout);
    }
    for (auto& fg : session.filtergraphs) {
        avfilter_graph_free(&fg->graph);
        for (auto& of : fg->outputs)
            avfilter_inout_free(&of->out_tmp);
    }
    session.filtergraphs.clear();
    for (auto& of : session.output_files) {
        if (of->ctx) {
            if (!(of->ctx->oformat->flags & AVFMT_NOFILE))
                avio_closep(&of->ctx->pb);
            avformat_free_context(of->ctx);
            of->ctx = nullptr;
        }
        av_dict_free(&of->opts);
    }
    session.output_files.clear();
    session.output_streams.clear();
    for (auto& f : session.input_files)
        AVCloseInput(&f->ctx);
    session.input_files.clear();
    session.input_streams.clear();
    av_dict_free(&session.codec_opts);
    av_dict_free(&session.format_opts);
    av_dict_free(&session.sws_dict);
    av_freep(&session.subtitle_out);
    converter.FVideoSize = 0;
}

}  // namespace avconv
