// FFmpeg's libraries (libavformat, libavcodec, libavutil, libswscale) as the stand-in calls them:
// loaded by the first movie it opens, so that a process that opens none never loads them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <CoreFoundation/CFLibraryOnFirstUse.h>

#include <string>

namespace avfoundation {

// Holds one pointer for each FFmpeg function the program calls, so that calls go through this
// table and not through symbols the linker resolves. Each name appears twice: as a field, whose
// type is taken from FFmpeg's own header, and as a line in bind, which ties the field to the
// symbol of the same name. loadLibav hands out the filled table and libav gives callers a
// reference to it. A call then reads like the plain C call with "libav()." before it.
struct LibavFunctions {
  // Inside decltype the function is only named, not used, so these declarations add no link-time
  // need for the library. The types also follow the installed headers: a changed signature shows
  // up as a compile error at the callers, not as a bad call.
  decltype(&::av_dict_copy) av_dict_copy;
  decltype(&::av_dict_get) av_dict_get;
  decltype(&::av_dict_set) av_dict_set;
  decltype(&::av_find_input_format) av_find_input_format;
  decltype(&::av_frame_alloc) av_frame_alloc;
  // Gives a second reference to the same picture data, which is how the frame chooser keeps a
  // frame after the decoding loop has unreferenced its own.
  decltype(&::av_frame_clone) av_frame_clone;
  decltype(&::av_frame_free) av_frame_free;
  decltype(&::av_frame_unref) av_frame_unref;
  decltype(&::av_get_bits_per_sample) av_get_bits_per_sample;
  decltype(&::av_interleaved_write_frame) av_interleaved_write_frame;
  // The setting is global to libavutil, so openQuickTimeInput changes it a single time, under a
  // once_flag.
  decltype(&::av_log_set_level) av_log_set_level;
  decltype(&::av_packet_alloc) av_packet_alloc;
  decltype(&::av_packet_free) av_packet_free;
  decltype(&::av_packet_rescale_ts) av_packet_rescale_ts;
  decltype(&::av_packet_unref) av_packet_unref;
  decltype(&::av_read_frame) av_read_frame;
  decltype(&::av_seek_frame) av_seek_frame;
  decltype(&::av_stream_new_side_data) av_stream_new_side_data;
  decltype(&::av_write_trailer) av_write_trailer;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
  decltype(&::avcodec_descriptor_get) avcodec_descriptor_get;
  decltype(&::avcodec_find_decoder) avcodec_find_decoder;
  // Takes the address of the caller's pointer and nulls it, as the frame and packet free functions
  // do; the deleters therefore pass the address of their own parameter.
  decltype(&::avcodec_free_context) avcodec_free_context;
  decltype(&::avcodec_open2) avcodec_open2;
  decltype(&::avcodec_parameters_copy) avcodec_parameters_copy;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame;
  decltype(&::avcodec_send_packet) avcodec_send_packet;
  decltype(&::avformat_alloc_output_context2) avformat_alloc_output_context2;
  decltype(&::avformat_close_input) avformat_close_input;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info;
  decltype(&::avformat_free_context) avformat_free_context;
  decltype(&::avformat_new_stream) avformat_new_stream;
  decltype(&::avformat_open_input) avformat_open_input;
  decltype(&::avformat_write_header) avformat_write_header;
  decltype(&::avio_closep) avio_closep;
  decltype(&::avio_flush) avio_flush;
  decltype(&::avio_open) avio_open;
  // Takes the context itself, not the address of a pointer to it, so its deleter differs from the
  // others.
  decltype(&::sws_freeContext) sws_freeContext;
  decltype(&::sws_getContext) sws_getContext;
  decltype(&::sws_scale) sws_scale;

  // Needs one line for each field above, here kept in the same order so that the two lists can be
  // compared by eye. The fields have no initializers, so a function added above without its line
  // here would not be given its address by this method, and calling through it would be undefined.
  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, av_dict_copy);
    CF_BIND_FUNCTION(symbols, av_dict_get);
    CF_BIND_FUNCTION(symbols, av_dict_set);
    CF_BIND_FUNCTION(symbols, av_find_input_format);
    CF_BIND_FUNCTION(symbols, av_frame_alloc);
    CF_BIND_FUNCTION(symbols, av_frame_clone);
    CF_BIND_FUNCTION(symbols, av_frame_free);
    CF_BIND_FUNCTION(symbols, av_frame_unref);
    CF_BIND_FUNCTION(symbols, av_get_bits_per_sample);
    CF_BIND_FUNCTION(symbols, av_interleaved_write_frame);
    CF_BIND_FUNCTION(symbols, av_log_set_level);
    CF_BIND_FUNCTION(symbols, av_packet_alloc);
    CF_BIND_FUNCTION(symbols, av_packet_free);
    CF_BIND_FUNCTION(symbols, av_packet_rescale_ts);
    CF_BIND_FUNCTION(symbols, av_packet_unref);
    CF_BIND_FUNCTION(symbols, av_read_frame);
    CF_BIND_FUNCTION(symbols, av_seek_frame);
    CF_BIND_FUNCTION(symbols, av_stream_new_side_data);
    CF_BIND_FUNCTION(symbols, av_write_trailer);
    CF_BIND_FUNCTION(symbols, avcodec_alloc_context3);
    CF_BIND_FUNCTION(symbols, avcodec_descriptor_get);
    CF_BIND_FUNCTION(symbols, avcodec_find_decoder);
    CF_BIND_FUNCTION(symbols, avcodec_free_context);
    CF_BIND_FUNCTION(symbols, avcodec_open2);
    CF_BIND_FUNCTION(symbols, avcodec_parameters_copy);
    CF_BIND_FUNCTION(symbols, avcodec_parameters_to_context);
    CF_BIND_FUNCTION(symbols, avcodec_receive_frame);
    CF_BIND_FUNCTION(symbols, avcodec_send_packet);
    CF_BIND_FUNCTION(symbols, avformat_alloc_output_context2);
    CF_BIND_FUNCTION(symbols, avformat_close_input);
    CF_BIND_FUNCTION(symbols, avformat_find_stream_info);
    CF_BIND_FUNCTION(symbols, avformat_free_context);
    CF_BIND_FUNCTION(symbols, avformat_new_stream);
    CF_BIND_FUNCTION(symbols, avformat_open_input);
    CF_BIND_FUNCTION(symbols, avformat_write_header);
    CF_BIND_FUNCTION(symbols, avio_closep);
    CF_BIND_FUNCTION(symbols, avio_flush);
    CF_BIND_FUNCTION(symbols, avio_open);
    CF_BIND_FUNCTION(symbols, sws_freeContext);
    CF_BIND_FUNCTION(symbols, sws_getContext);
    CF_BIND_FUNCTION(symbols, sws_scale);
  }
};

// The functions, loaded on the first call; null, with `error` saying which library is missing,
// when they cannot be.
const LibavFunctions *loadLibav(std::string *error = nullptr);

// The functions of a process that has opened a movie through them (openQuickTimeInput): every
// other use of FFmpeg comes after one. Throws std::runtime_error when they cannot be loaded.
const LibavFunctions &libav();

} // namespace avfoundation
