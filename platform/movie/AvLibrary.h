#pragma once
// The video libraries' entry points, loaded when the first movie is opened or written rather
// than by the dynamic loader at every start: libavformat and libavcodec bring about a hundred
// libraries of their own, and most runs show no movie.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace movie {

#define ZARN_AV_FUNCTIONS(X)                                                                          \
    X(av_channel_layout_channel_from_index) X(av_channel_layout_copy) X(av_channel_layout_default) X(av_dict_free) X(av_dict_get) X(av_dict_set) X(av_find_best_stream) X(av_display_rotation_get) X(av_frame_alloc) \
    X(av_frame_free) X(av_frame_get_buffer) X(av_frame_move_ref) X(av_frame_unref) X(av_free) X(av_freep)                  \
    X(av_get_packed_sample_fmt) X(av_interleaved_write_frame) X(av_log_set_level) X(av_malloc)       \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_move_ref) X(av_packet_rescale_ts) X(av_packet_unref) \
    X(av_pix_fmt_desc_get) X(av_read_frame) X(av_reduce) X(av_rescale) X(av_sample_fmt_is_planar) X(av_seek_frame)    \
    X(av_buffer_pool_get) X(av_buffer_pool_init) X(av_buffer_pool_uninit) X(av_image_fill_arrays)           \
    X(av_image_get_buffer_size) X(av_stream_get_side_data) X(av_strerror) X(av_write_trailer) X(avcodec_alloc_context3)                                     \
    X(avcodec_find_decoder) X(avcodec_find_decoder_by_name) X(avcodec_find_encoder) X(avcodec_find_encoder_by_name) X(avcodec_free_context) X(avcodec_open2) \
    X(avcodec_parameters_from_context) X(avcodec_parameters_to_context) X(avcodec_receive_frame)     \
    X(avcodec_receive_packet) X(avcodec_send_frame) X(avcodec_send_packet) X(avcodec_flush_buffers)  \
    X(avformat_alloc_context) X(avformat_alloc_output_context2) X(avformat_close_input)             \
    X(avformat_find_stream_info) X(avformat_free_context) X(avformat_index_get_entries_count) X(avformat_index_get_entry) X(avformat_new_stream)                     \
    X(avformat_open_input) X(avformat_write_header) X(avio_alloc_context) X(avio_context_free)      \
    X(avio_flush) X(sws_freeContext) X(sws_getCachedContext) X(sws_getCoefficients) X(sws_isSupportedInput) X(sws_scale) \
    X(sws_setColorspaceDetails)

struct AvLibrary {
#define ZARN_AV_MEMBER(name) decltype(&::name) name = nullptr;
    ZARN_AV_FUNCTIONS(ZARN_AV_MEMBER)
#undef ZARN_AV_MEMBER
};

// Loads the libraries once (later calls return the first result); false with *error naming the
// library or entry point that is missing.
bool LoadAvLibrary(std::string* error);
// Whether a load has succeeded in this process.
bool IsAvLibraryLoaded();
// The entry points; only after LoadAvLibrary returned true.
const AvLibrary& Av();

} // namespace movie
