// SPDX-License-Identifier: GPL-3.0-or-later
// The converter's engine: set-up of inputs, stream maps, filter graphs and outputs, stream
// initialisation and the transcoding loop, working on one conversion's Session.
#pragma once

#include "engine/AVConverter.h"
#include "engine/AVConverterTypes.h"

#include <string>

extern "C" {
#include <libavfilter/avfilter.h>
}

namespace avconv {

struct Engine {
    TAVConverter& converter;     // the component running the conversion: events, figures, working values
    Session& session;            // what this conversion opened
    TAVConvertOptions& options;  // the converter's options

    Engine(TAVConverter& conv, Session& sess) : converter(conv), session(sess), options(conv.FOptions) {}

    // A failure with its fixed message. With an FFmpeg error number, the message and FFmpeg's text
    // for that number are logged at error level first, and the text follows the message
    // ("av_interleaved_write_frame() : No space left on device"), so that the user learns why.
    [[noreturn]] static void Fail(const std::string& msg) { throw TAVConvertError(msg); }
    [[noreturn]] static void Fail(const std::string& msg, int err)
    {
        const std::string reason = ErrorReason(err);
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", msg.c_str(), reason.c_str());
        throw TAVConvertError(msg + ": " + reason);
    }
    // The system's or FFmpeg's text for a negative error number ("No space left on device").
    static std::string ErrorReason(int err)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_make_error_string(text, sizeof text, err);
        return text;
    }
    // Fails with the message when an FFmpeg call returned an error; returns its result otherwise.
    static int FailOnError(int err, const char* msg)
    {
        if (err < 0)
            Fail(msg, err);
        return err;
    }

    // ---- set-up (AVConverterSetup.cpp: inputs, maps; AVConverterOutput.cpp: outputs)
    void Setup();
    void OpenInputFile(int i);
    void AddInputStreams(AVFormatContext* ic, int fileIndex);
    void BuildStreamMaps();
    void OpenOutputFile(int i);
    // copy: the stream is copied whatever the options say (a cover picture).
    OutputStream* NewOutputStream(OutputFile& of, AVMediaType type, int sourceIndex, bool copy = false);
    // Adds the cover picture of an input file as the output's cover, when the output can keep it.
    void AddCover(OutputFile& of, int fileIndex);
    // Tags of the source on the output file and its streams.
    void CopySourceTags(OutputFile& of);
    void NewVideoStream(OutputFile& of, OutputStream& ost);
    void NewAudioStream(OutputFile& of, OutputStream& ost);
    void RebuildSwsDict();

    // ---- filter graphs (AVConverterFilters.cpp)
    FilterNetwork* NewSimpleGraph(InputStream* ist, OutputStream* ost);
    void InitComplexFilterGraph(FilterNetwork& fg);
    void BindComplexInput(FilterNetwork& fg, AVFilterInOut* in);
    int ConfigureFilterGraph(FilterNetwork& fg);
    int ConfigureInputFilter(FilterNetwork& fg, InputFilter& ifilter, AVFilterInOut* in);
    int ConfigureInputVideoFilter(FilterNetwork& fg, InputFilter& ifilter, AVFilterInOut* in);
    int ConfigureInputAudioFilter(FilterNetwork& fg, InputFilter& ifilter, AVFilterInOut* in);
    // Whether the stream's input was sought: what is decoded before the start (from the key picture the
    // seek lands on) is then cut off by a trim (atrim) filter, to the picture and to the sample.
    bool StartTrimmed(const InputStream& ist) const;
    // The rate an "fps" filter converts an output's pictures to, so that each output picture is the
    // source picture on screen at its time: where the output's rate was chosen, or where the encoder
    // cannot take the source's. {0, 0}: no conversion.
    AVRational ConvertedFrameRate(const FilterNetwork& fg, const OutputStream& ost) const;
    int ConfigureOutputFilter(FilterNetwork& fg, OutputFilter& ofilter, AVFilterInOut* out);
    int ConfigureOutputVideoFilter(FilterNetwork& fg, OutputFilter& ofilter, AVFilterInOut* out);
    int ConfigureOutputAudioFilter(FilterNetwork& fg, OutputFilter& ofilter, AVFilterInOut* out);
    void ConnectComplexOutput(OutputFilter& ofilter, OutputFile& of);
    bool FilterGraphIsSimple(const FilterNetwork& fg) const { return fg.graph_desc.empty(); }

    // ---- stream initialisation (AVConverterInit.cpp)
    void InitStreams();
    void InitOutputStreamCopy(OutputStream& ost);
    void InitOutputStreamEncode(OutputStream& ost);
    // The frame rate the encoder is given for a wanted one: the nearest it supports, and for MPEG-4
    // Part 2 a fraction of terms up to 65535.
    static AVRational EncoderFrameRate(const OutputStream& ost, AVRational wanted);
    void InitTwoPass(OutputStream& ost);
    void OpenEncoder(OutputStream& ost);
    int InitInputStream(InputStream& ist);
    void InitVideoBuffers(OutputStream& ost);

    // ---- the loop (AVConverterTranscode.cpp)
    void Transcode();
    void RunLoop();
    bool NeedOutput();
    OutputStream* ChooseOutput();
    int TranscodeStep();
    void Report(bool last);
    InputStream* SyncStream(OutputStream& ost);
    double OutputStreamTime(OutputStream& ost);

    // ---- input reading (AVConverterDemux.cpp)
    int ProcessInput(int fileIndex);
    bool InputAheadOfClock(InputFile& ifile);
    int EndOfInput(InputFile& ifile);
    void CorrectTimestampWrap(InputFile& ifile, InputStream& ist, AVPacket* pkt);
    void AddStreamSideData(InputStream& ist, AVPacket* pkt);
    void OffsetAndScaleTimestamps(InputFile& ifile, InputStream& ist, AVPacket* pkt);
    void FixTimestampDiscontinuity(InputFile& ifile, InputStream& ist, AVPacket* pkt);

    // ---- decoding (AVConverterDecode.cpp)
    int ProcessInputPacket(InputStream& ist, const AVPacket* pkt, bool noEof);
    // The stream's first timestamps, and the expected next ones where none are known yet.
    void StartStreamTimestamps(InputStream& ist, const AVPacket* pkt);
    // One frame's duration (AV_TIME_BASE units) from the decoder's frame rate and the parser's repeats.
    int64_t FrameDurationFromRate(InputStream& ist);
    // A copied (not decoded) packet moves the stream's expected next timestamp on by its duration.
    void AdvanceCopiedStreamDts(InputStream& ist, const AVPacket& pkt);
    int Decode(AVCodecContext* avctx, AVFrame* frame, bool& gotFrame, AVPacket* pkt);
    int DecodeAudio(InputStream& ist, AVPacket* pkt, bool& gotOutput, bool& decodeFailed);
    int DecodeVideo(InputStream& ist, AVPacket* pkt, bool& gotOutput, int64_t& durationPts, bool eof,
                    bool& decodeFailed);
    int TranscodeSubtitles(InputStream& ist, AVPacket* pkt, bool& gotOutput, bool& decodeFailed);

    // ---- damaged sources (AVConverterDecode.cpp): what cannot be read is passed over, as the ffmpeg
    // tool does, and noted in the converter's SourceDamage.
    void NoteDecodeError(InputStream& ist, int err);
    void NoteDecodedAgain(InputStream& ist);
    void NoteReadError(InputFile& ifile, int err);
    // Whether the file ends before data its index points at (a file cut short whose index is at the
    // front lists packets that are not there). AVConverterDemux.cpp.
    bool BrokenOff(const InputFile& ifile) const;
    // A stretch of the file's output timeline (microseconds; to = AV_NOPTS_VALUE: the end) that could
    // not be read, merged with the stretches it meets.
    void RecordDamage(const InputFile& ifile, int64_t from, int64_t to);
    const std::string& InputName(const InputFile& ifile) const { return converter.InputFiles[ifile.index]; }

    // ---- filtering (AVConverterFiltering.cpp)
    int SendFrameToFilters(InputStream& ist, AVFrame* frame);
    int IfilterSendFrame(InputFilter& ifilter, AVFrame* frame);
    int SendFilterEof(InputStream& ist);
    int TranscodeFromFilter(FilterNetwork& fg, InputStream** best);
    int ReapFilters(bool flush);
    void VideoBufferHook(OutputStream& ost, AVFrame* frame);
    void VideoFrameHook(OutputStream& ost, AVFrame* frame);
    double VideoFrameTime(OutputStream& ost);  // the source time of the frame being output, seconds

    // ---- encoding (AVConverterEncode.cpp)
    void DoVideoOut(OutputFile& of, OutputStream& ost, AVFrame* frame);
    void DoAudioOut(OutputFile& of, OutputStream& ost, AVFrame* frame);
    void DoSubtitleOut(OutputFile& of, OutputStream& ost, AVSubtitle* sub);
    double AdjustFramePts(OutputFile& of, OutputStream& ost, AVFrame* frame);
    bool CheckRecordingTime(OutputStream& ost);
    int EncodeFrame(OutputFile& of, OutputStream& ost, AVFrame* frame);
    int EncodeAmr(OutputFile& of, OutputStream& ost, AVFrame* frame);
    void FlushEncoders();
    void VideoStats(OutputStream& ost, const AVPacket* pkt);

    // ---- output writing (AVConverterMux.cpp)
    bool CheckOutputConstraints(InputStream& ist, OutputStream& ost);
    bool CopiesFromStart() const;
    void DoStreamCopy(InputStream& ist, OutputStream& ost, const AVPacket* pkt);
    void OutputPacket(OutputFile& of, AVPacket* pkt, OutputStream& ost, bool eof);
    void WritePacket(OutputFile& of, AVPacket* pkt, OutputStream& ost);
    void CloseOutputStream(OutputStream& ost);
    void FinishOutputStream(OutputStream& ost);

    // ---- end of a conversion (AVConverterTranscode.cpp): records the stream counters and resets the
    // figures; the session's objects are freed with the session (see Session).
    void Cleanup();
    // The file a failure concerns: the input being opened, otherwise the (first) output.
    std::string FileInFocus() const;

    int64_t last_report_ = -1;
};

}  // namespace avconv
