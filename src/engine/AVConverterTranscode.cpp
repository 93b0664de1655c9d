// SPDX-License-Identifier: GPL-3.0-or-later
// The transcoding loop: choosing the next output, one step of work, the report and the end of a
// conversion (drain, flush, trailers).
#include "engine/AVConverterEngine.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/mathematics.h>
#include <libavutil/time.h>
}

#include <algorithm>

namespace avconv {

// The sync stream when one is set, else the source stream. Returns null when neither is set, as
// for an output fed only by a complex graph.
InputStream* Engine::SyncStream(OutputStream& ost)
{
    int idx = ost.sync_ist >= 0 ? ost.sync_ist : ost.source_index;
    return idx >= 0 ? session.input_streams[size_t(idx)].get() : nullptr;
}

// Last muxed time in seconds, or 0 before the first packet.
double Engine::OutputStreamTime(OutputStream& ost)
{
    if (ost.last_mux_dts == AV_NOPTS_VALUE)
        return 0;
    return double(ost.last_mux_dts) * av_q2d(ost.st->time_base);
}

// True while some unfinished stream still has room in its file. A stream whose frame count reached
// max_frames closes every stream of its file, indexed from ost_index.
bool Engine::NeedOutput()
{
    for (auto& op : session.output_streams) {
        OutputStream& ost = *op;
        OutputFile& of = *session.output_files[size_t(ost.file_index)];
        AVFormatContext* os = of.ctx.get();
        if (ost.finished || (os->pb && avio_tell(os->pb) >= of.limit_filesize))
            continue;
        if (ost.frame_number >= ost.max_frames) {
            for (int j = 0; j < int(os->nb_streams); j++)
                CloseOutputStream(*session.output_streams[size_t(of.ost_index + j)]);
            continue;
        }
        return true;
    }
    return false;
}

// Picks the unfinished stream that is furthest behind. A stream with nothing muxed counts as
// INT64_MIN and goes first. When that minimum stream is marked unavailable, null is returned
// rather than another stream.
OutputStream* Engine::ChooseOutput()
{
    int64_t opts_min = INT64_MAX;
    OutputStream* ost_min = nullptr;
    for (auto& op : session.output_streams) {
        OutputStream& ost = *op;
        int64_t opts = ost.last_mux_dts == AV_NOPTS_VALUE
                           ? INT64_MIN
                           : av_rescale_q(ost.last_mux_dts, ost.st->time_base, AV_TIME_BASE_Q);
        if (!ost.finished && opts < opts_min) {
            opts_min = opts;
            ost_min = ost.unavailable ? nullptr : &ost;
        }
    }
    return ost_min;
}

int Engine::TranscodeStep()
{
    OutputStream* ost = ChooseOutput();
    // Null with some stream or input waiting: the flags are cleared and the step sleeps 10 ms
    // before trying again. Null with nothing waiting means the end.
    if (!ost) {
        bool any = false;
        for (auto& op : session.output_streams)
            any = any || op->unavailable;
        for (auto& f : session.input_files)
            any = any || f->eagain;
        if (any) {
            for (auto& op : session.output_streams)
                op->unavailable = false;
            for (auto& f : session.input_files)
                f->eagain = false;
            av_usleep(10000);
            return 0;
        }
        return AVERROR_EOF;
    }
    // The progress time comes from the sync input's decoding time, or from the output's own time
    // when it has no input. Taking the maximum keeps it from going back.
    if (InputStream* sist = SyncStream(*ost); sist && sist->dts != AV_NOPTS_VALUE)
        converter.FConvertedDuration = std::max(converter.FConvertedDuration.load(), double(sist->dts) / AV_TIME_BASE);
    else if (!sist)
        converter.FConvertedDuration = std::max(converter.FConvertedDuration.load(), OutputStreamTime(*ost));

    InputStream* ist = nullptr;
    // A configured filter graph chooses which input to feed. A null ist means none needs reading
    // now.
    if (ost->filter && ost->filter->graph->graph) {
        int ret = TranscodeFromFilter(*ost->filter->graph, &ist);
        if (ret < 0)
            return ret;
        if (!ist)
            return 0;
    } else {
        if (ost->source_index < 0)
            return AVERROR_EOF;
        ist = session.input_streams[size_t(ost->source_index)].get();
    }
    int ret = ProcessInput(ist->file_index);
    // The stream is marked unavailable only when its file flagged EAGAIN, so ChooseOutput passes
    // it by until the flags are cleared.
    if (ret == AVERROR(EAGAIN)) {
        if (session.input_files[size_t(ist->file_index)]->eagain)
            ost->unavailable = true;
        return 0;
    }
    // The end of one input is not an error for the step.
    if (ret < 0)
        return ret == AVERROR_EOF ? 0 : ret;
    return ReapFilters(false);
}

// Runs at most every 0.5 s, except for the last report. The first call only starts the clock.
// Example: 5 MB written and a shortest output time of 40 s give 5e6 × 8 / 40 / 1000 = 1000 kbit/s.
void Engine::Report(bool last)
{
    int64_t cur = av_gettime_relative();
    if (!last) {
        if (last_report_ < 0) {
            last_report_ = cur;
            return;
        }
        if (cur - last_report_ < 500000)
            return;
    }
    last_report_ = cur;
    converter.FLastTime = cur;
    int64_t total = 0;
    if (!session.output_files.empty() && session.output_files[0]->ctx && session.output_files[0]->ctx->pb) {
        AVIOContext* pb = session.output_files[0]->ctx->pb;
        // The output size, falling back to the write position, and to 0.
        total = avio_size(pb);
        if (total < 0)
            total = avio_tell(pb);
        if (total < 0)
            total = 0;
    }
    converter.FTargetFileSize = total;
    if (!session.input_files.empty() && session.input_files[0]->ctx && session.input_files[0]->ctx->pb) {
        int64_t sz = avio_size(session.input_files[0]->ctx->pb);
        converter.FSourceFileSize = sz < 0 ? 0 : sz;
    }
    double t = 1e10;
    for (auto& op : session.output_streams) {
        double ot = OutputStreamTime(*op);
        if (ot > 0 && ot < t)
            t = ot;
    }
    converter.FBitrate = double(total) * 8 / std::max(t, 0.01) / 1000;
}

// The order of work is: set up streams, check maps, run the loop and end the reader threads. Then
// decoders are drained, encoders flushed and trailers written. A final report follows, and last
// the files are closed and renamed.
void Engine::Transcode()
{
    converter.FVideoSize = 0;
    converter.FStartTime = 0;
    converter.FLastTime = 0;
    converter.FConvertedDuration = 0;
    InitStreams();
    // Each map line may give several maps, but the number of lines must equal the number of output
    // streams.
    if (options.StreamMaps.Count() > 0 && size_t(options.StreamMaps.Count()) != session.output_streams.size())
        Fail("Number of stream maps must match number of output streams");
    converter.FStartTime = av_gettime_relative();
    // The reader threads of a multi-input conversion end before anything else, also when the loop
    // ends by an exception: they read from the inputs that are closed next.
    converter.DoLoopStart();
    try {
        RunLoop();
    } catch (...) {
        converter.DoLoopEnd();
        throw;
    }
    converter.DoLoopEnd();
    // Decoders of inputs that did not reach their end are drained with a null packet.
    for (auto& ist : session.input_streams) {
        InputFile& f = *session.input_files[size_t(ist->file_index)];
        if (!f.eof_reached && ist->decoding_needed)
            ProcessInputPacket(*ist, nullptr, false);
    }
    FlushEncoders();
    for (auto& of : session.output_files) {
        if (of->is_live || !of->header_written)
            continue;
        int ret = av_write_trailer(of->ctx.get());
        if (ret < 0)
            Fail("Error writing trailer of " + of->name + ": " + converter.LastErrorMessage(), ret);
    }
    Report(true);
    // Closing writes what is still buffered: a full disk can show only here.
    for (auto& of : session.output_files) {
        // Formats flagged AVFMT_NOFILE have no I/O context of their own to close.
        if (of->is_live || !of->header_written || (of->ctx->oformat->flags & AVFMT_NOFILE))
            continue;
        int ret = avio_closep(&of->ctx->pb);
        if (ret < 0)
            Fail("Error writing trailer of " + of->name, ret);
        // Complete (or stopped by the user, which leaves a valid shorter file): under its final name now.
        if ((ret = of->part.Finish()) < 0)
            Fail("Could not write to file " + of->name, ret);
    }
}

// Each successful step is counted and passed to DoStep, and false from DoStep stops. EOF and
// EAGAIN from a step keep the loop going while NeedOutput holds.
void Engine::RunLoop()
{
    while (NeedOutput()) {
        int ret = TranscodeStep();
        if (ret >= 0) {
            converter.FStepCount++;
            if (!converter.DoStep())
                return;  // stopped
            Report(false);
            continue;
        }
        if (ret != AVERROR_EOF && ret != AVERROR(EAGAIN))
            return;  // any other error ends the loop; the conversion finishes with what was written
    }
}

// The input being opened if any, else the first output, else the first input, else an empty
// string.
std::string Engine::FileInFocus() const
{
    if (session.input_in_focus >= 0 && session.input_in_focus < converter.InputFiles.Count())
        return converter.InputFiles[session.input_in_focus];
    if (converter.OutputFiles.Count() > 0)
        return converter.OutputFiles[0];
    return converter.InputFiles.Count() > 0 ? converter.InputFiles[0] : std::string();
}

// One counters entry per output stream, in session order.
void Engine::Cleanup()
{
    // The counters are recorded before the session goes; its objects are freed when it is deleted.
    converter.FLastCounters.clear();
    for (auto& ost : session.output_streams) {
        TAVConverter::TStreamCounters k;
        k.FramesWritten = ost->frame_number;
        k.PacketsWritten = ost->packets_written;
        k.BytesWritten = ost->bytes_written;
        converter.FLastCounters.push_back(k);
    }
    converter.FVideoSize = 0;
}

}  // namespace avconv
