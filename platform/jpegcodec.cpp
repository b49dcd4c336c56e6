#include "platform/jpegcodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <optional>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/jpegdc.h"

namespace glanoir {
namespace {

// Progressive files can repeat scans at will, and each scan walks the whole image again.
constexpr int kMaxJpegScans = 256;
// Memory libjpeg may use for whole-image buffers (multi-scan files); beyond it libjpeg
// fails cleanly because this build has no backing store.
constexpr long kMaxJpegWorkMemory = 512L << 20;
// The full picture may exceed the output cap by this factor; only a scaled decode of such
// a picture can succeed.
constexpr std::uint64_t kSourcePixelsPerOutputPixel = 4;
constexpr int kDctSize = 8;
constexpr std::size_t kInitialOutputBytes = 64 * 1024;

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  char damage[JMSG_LENGTH_MAX];  // the first warning that says the data ended early
  bool data_ended;
};

void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  if (error->message[0] == '\0') (*info->err->format_message)(info, error->message);
  std::longjmp(error->jump, 1);
}

void OnJpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  ++error->pub.num_warnings;
  const int code = error->pub.msg_code;
  if ((code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) && !error->data_ended) {
    error->data_ended = true;
    (*info->err->format_message)(info, error->damage);
  }
}

void OnJpegProgress(j_common_ptr info) {
  if (!info->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= kMaxJpegScans) return;
  auto* error = reinterpret_cast<JpegErrorManager*>(info->err);
  std::snprintf(error->message, sizeof error->message, "more than %d scans", kMaxJpegScans);
  (*info->err->error_exit)(info);
}

void InstallErrorManager(jpeg_error_mgr* pub) {
  jpeg_std_error(pub);
  pub->error_exit = OnJpegError;
  pub->emit_message = OnJpegMessage;
}

// State of one decode. Owned by the C++ caller; only the functions below touch it
// between setjmp and the end of the libjpeg calls.
struct JpegDecoder {
  jpeg_decompress_struct info{};
  JpegErrorManager error{};
  jpeg_progress_mgr progress{};
  bool created = false;
  JDIMENSION rows_done = 0;
  JpegDecoder() = default;
  JpegDecoder(const JpegDecoder&) = delete;
  JpegDecoder& operator=(const JpegDecoder&) = delete;
  ~JpegDecoder() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

// The C-style part of decoding: every function that can be longjmp'd to keeps only plain
// values on its frame, so the jump skips no destructor.
bool JpegReadHeader(JpegDecoder* d, const std::uint8_t* data, std::size_t size) {
  d->info.err = &d->error.pub;
  InstallErrorManager(&d->error.pub);
  d->progress.progress_monitor = OnJpegProgress;
  if (setjmp(d->error.jump)) return false;
  d->created = true;  // destroying a decompressor whose creation failed is harmless
  jpeg_create_decompress(&d->info);
  d->info.mem->max_memory_to_use = kMaxJpegWorkMemory;
  d->info.progress = &d->progress;
  jpeg_mem_src(&d->info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&d->info, TRUE);
  return true;
}

bool JpegCalcOutputDimensions(JpegDecoder* d) {
  if (setjmp(d->error.jump)) return false;
  jpeg_calc_output_dimensions(&d->info);
  return true;
}

// Adobe's applications store CMYK inverted (255 = no ink) and mark their files with an
// APP14 segment; files without one are taken as plain CMYK.
void CmykToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    bgr[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
    bgr[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
    bgr[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
  }
}

// Writes the rows into pixels, a picture of the size jpeg_calc_output_dimensions gave
// (stride bytes a row); cmyk_row holds one CMYK row when the output is CMYK.
bool JpegReadRows(JpegDecoder* d, std::uint8_t* pixels, std::size_t stride, JSAMPLE* cmyk_row) {
  const JDIMENSION width = d->info.output_width;
  const JDIMENSION height = d->info.output_height;
  if (setjmp(d->error.jump)) return false;
  jpeg_start_decompress(&d->info);
  if (d->info.output_width != width || d->info.output_height != height) {
    std::snprintf(d->error.message, sizeof d->error.message, "output size changed");
    return false;
  }
  while (d->info.output_scanline < d->info.output_height) {
    std::uint8_t* out = pixels + stride * d->info.output_scanline;
    JSAMPROW row = cmyk_row != nullptr ? cmyk_row : out;
    if (jpeg_read_scanlines(&d->info, &row, 1) != 1) {
      std::snprintf(d->error.message, sizeof d->error.message, "no more rows");
      return false;
    }
    if (cmyk_row != nullptr) {
      CmykToBgr(cmyk_row, out, d->info.output_width, d->info.saw_Adobe_marker != 0);
    }
    d->rows_done = d->info.output_scanline;
  }
  return true;
}

// The smallest n/8 scale whose output is not below the wanted sides; 8 when none is.
unsigned ChooseScale(JDIMENSION width, JDIMENSION height, int min_width, int min_height) {
  if (min_width <= 0 && min_height <= 0) return kDctSize;
  const auto wanted_w = static_cast<std::uint64_t>(min_width > 0 ? min_width : 0);
  const auto wanted_h = static_cast<std::uint64_t>(min_height > 0 ? min_height : 0);
  for (unsigned n = 1; n < kDctSize; ++n) {
    const std::uint64_t w = (std::uint64_t{width} * n + kDctSize - 1) / kDctSize;
    const std::uint64_t h = (std::uint64_t{height} * n + kDctSize - 1) / kDctSize;
    if (w >= wanted_w && h >= wanted_h) return n;
  }
  return kDctSize;
}

DecodeResult Failure(const char* what) {
  return DecodeResult{std::nullopt, std::string("JPEG: ") + what, false};
}

// Which decoders DecodeJpegUnguarded may use.
enum class JpegPath { kFastest, kLibjpegOnly, kDcScanOnly };

jpegdc::HuffmanSpec SpecOf(const JHUFF_TBL& table) {
  jpegdc::HuffmanSpec spec;
  std::copy(std::begin(table.bits), std::end(table.bits), spec.counts.begin());
  std::copy(std::begin(table.huffval), std::end(table.huffval), spec.symbols.begin());
  return spec;
}

// What the DC-only scan needs of the headers libjpeg has read, or nothing when the file is
// not one that scan reproduces: not baseline sequential 8-bit Huffman in one scan of every
// component, another colour space or output, other than 1/8 scale, or anything libjpeg has
// already warned about.
std::optional<jpegdc::Frame> DcFrameOf(const JpegDecoder& d, std::span<const std::uint8_t> bytes) {
  const jpeg_decompress_struct& info = d.info;
  if (d.error.pub.num_warnings != 0 || d.error.data_ended) return std::nullopt;
  if (info.progressive_mode || info.arith_code || info.data_precision != 8 ||
      info.CCIR601_sampling || info.min_DCT_scaled_size != 1 ||
      info.out_color_space != JCS_EXT_BGR) {
    return std::nullopt;
  }
  // libjpeg only warns about these scan parameters in a sequential file.
  if (info.Ss != 0 || info.Se != DCTSIZE2 - 1 || info.Ah != 0 || info.Al != 0) {
    return std::nullopt;
  }
  if (info.comps_in_scan != info.num_components || info.num_components > MAX_COMPS_IN_SCAN) {
    return std::nullopt;
  }
  jpegdc::Frame frame;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
      frame.colour = jpegdc::Colour::kGrey;
      break;
    case JCS_YCbCr:
      frame.colour = jpegdc::Colour::kYCbCr;
      break;
    case JCS_RGB:
      frame.colour = jpegdc::Colour::kRgb;
      break;
    default:
      return std::nullopt;
  }
  frame.image_width = static_cast<int>(info.image_width);
  frame.image_height = static_cast<int>(info.image_height);
  for (int i = 0; i < info.num_components; ++i) {
    const jpeg_component_info& c = info.comp_info[i];
    if (c.quant_tbl_no < 0 || c.quant_tbl_no >= NUM_QUANT_TBLS) return std::nullopt;
    const JQUANT_TBL* quant = info.quant_tbl_ptrs[c.quant_tbl_no];
    if (quant == nullptr) return std::nullopt;
    jpegdc::Component component;
    component.h_samp = c.h_samp_factor;
    component.v_samp = c.v_samp_factor;
    component.scaled_size = c.DCT_scaled_size;
    std::copy(std::begin(quant->quantval), std::end(quant->quantval), component.quant.begin());
    component.dc_table = c.dc_tbl_no;
    component.ac_table = c.ac_tbl_no;
    frame.components.push_back(component);
  }
  for (int i = 0; i < info.comps_in_scan; ++i) {
    frame.scan.push_back(info.cur_comp_info[i]->component_index);
  }
  for (int n = 0; n < NUM_HUFF_TBLS && n < jpegdc::kTableSlots; ++n) {
    if (info.dc_huff_tbl_ptrs[n] != nullptr) frame.dc_tables[n] = SpecOf(*info.dc_huff_tbl_ptrs[n]);
    if (info.ac_huff_tbl_ptrs[n] != nullptr) frame.ac_tables[n] = SpecOf(*info.ac_huff_tbl_ptrs[n]);
  }
  frame.restart_interval = info.restart_interval;
  // The source manager stands just past the SOS segment, inside our buffer.
  const JOCTET* next = info.src->next_input_byte;
  const std::uint8_t* begin = bytes.data();
  if (next < begin || next > begin + bytes.size() ||
      info.src->bytes_in_buffer != static_cast<std::size_t>(begin + bytes.size() - next)) {
    return std::nullopt;
  }
  frame.entropy = bytes.subspan(static_cast<std::size_t>(next - begin));
  return frame;
}

// State of one encode; the output buffer grows by realloc inside libjpeg's callbacks,
// where nothing may throw.
struct JpegEncoder {
  jpeg_compress_struct info{};
  JpegErrorManager error{};
  jpeg_destination_mgr sink{};
  unsigned char* data = nullptr;
  std::size_t capacity = 0;
  std::size_t used = 0;
  bool created = false;
  JpegEncoder() = default;
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;
  ~JpegEncoder() {
    if (created) jpeg_destroy_compress(&info);
    std::free(data);
  }
};

JpegEncoder* EncoderOf(j_compress_ptr info) { return static_cast<JpegEncoder*>(info->client_data); }

void OnSinkInit(j_compress_ptr info) {
  JpegEncoder* e = EncoderOf(info);
  e->data = static_cast<unsigned char*>(std::malloc(kInitialOutputBytes));
  if (e->data == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
  e->capacity = kInitialOutputBytes;
  e->sink.next_output_byte = e->data;
  e->sink.free_in_buffer = e->capacity;
}

boolean OnSinkFull(j_compress_ptr info) {
  JpegEncoder* e = EncoderOf(info);
  auto* grown = static_cast<unsigned char*>(std::realloc(e->data, e->capacity * 2));
  if (grown == nullptr) ERREXIT1(info, JERR_OUT_OF_MEMORY, 1);
  e->data = grown;
  e->sink.next_output_byte = grown + e->capacity;
  e->sink.free_in_buffer = e->capacity;
  e->capacity *= 2;
  return TRUE;
}

void OnSinkTerm(j_compress_ptr info) {
  JpegEncoder* e = EncoderOf(info);
  e->used = e->capacity - e->sink.free_in_buffer;
}

bool JpegWrite(JpegEncoder* e, const std::uint8_t* pixels, std::size_t stride, int width,
               int height) {
  e->info.err = &e->error.pub;
  InstallErrorManager(&e->error.pub);
  e->sink.init_destination = OnSinkInit;
  e->sink.empty_output_buffer = OnSinkFull;
  e->sink.term_destination = OnSinkTerm;
  if (setjmp(e->error.jump)) return false;
  e->created = true;
  jpeg_create_compress(&e->info);
  e->info.client_data = e;
  e->info.dest = &e->sink;
  e->info.image_width = static_cast<JDIMENSION>(width);
  e->info.image_height = static_cast<JDIMENSION>(height);
  e->info.input_components = 3;
  e->info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&e->info);
  jpeg_start_compress(&e->info, TRUE);
  while (e->info.next_scanline < e->info.image_height) {
    // libjpeg reads the rows only; its row type just lacks the const.
    JSAMPROW row = const_cast<std::uint8_t*>(pixels + stride * e->info.next_scanline);
    jpeg_write_scanlines(&e->info, &row, 1);
  }
  jpeg_finish_compress(&e->info);
  return true;
}

// Leaves `picture` as it was when the scan declines the file, so that libjpeg can fill it.
bool TryDcScan(const JpegDecoder& d, std::span<const std::uint8_t> bytes, Bitmap24& picture) {
  try {
    const std::optional<jpegdc::Frame> frame = DcFrameOf(d, bytes);
    return frame && jpegdc::DecodeDcScan(*frame, picture);
  } catch (const std::bad_alloc&) {
    return false;  // libjpeg may still manage with less
  }
}

// A decoded picture brought to the box's size when fitting; a picture that cannot be
// resampled (no memory) fails.
DecodeResult FitResult(DecodeResult result, bool fitting, PictureSize target) {
  if (!fitting || !result.picture) return result;
  const Bitmap24& picture = *result.picture;
  if (picture.Width() == target.width && picture.Height() == target.height) return result;
  std::optional<Bitmap24> fitted = picture.StretchTo(target.width, target.height);
  if (!fitted) return Failure("picture too large");
  result.picture = std::move(fitted);
  return result;
}

// by_dc_scan tells whether the DC-only scan made the picture.
DecodeResult DecodeJpegUnguarded(std::span<const std::uint8_t> bytes, const DecodeOptions& options,
                                 JpegPath path, bool& by_dc_scan) {
  auto decoder = std::make_unique<JpegDecoder>();
  JpegDecoder* d = decoder.get();
  if (!JpegReadHeader(d, bytes.data(), bytes.size())) return Failure(d->error.message);

  const std::uint64_t source_pixels =
      std::uint64_t{d->info.image_width} * std::uint64_t{d->info.image_height};
  if (source_pixels == 0) return Failure("empty picture");
  const std::uint64_t factor = kSourcePixelsPerOutputPixel;
  if ((source_pixels + factor - 1) / factor > options.max_pixels) {
    return Failure("picture too large");
  }
  const bool cmyk = d->info.jpeg_color_space == JCS_CMYK || d->info.jpeg_color_space == JCS_YCCK;
  switch (d->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
      d->info.out_color_space = JCS_EXT_BGR;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      d->info.out_color_space = JCS_CMYK;
      break;
    default:
      return Failure("unsupported colour space");
  }
  d->info.dct_method = JDCT_ISLOW;
  // Fitting into a box: the DCT scale comes as close to the box as it can from above, and
  // resampling does the rest.
  const bool fitting = options.fit_into_box.width > 0 || options.fit_into_box.height > 0;
  // libjpeg refuses sides beyond JPEG_MAX_DIMENSION, so they fit an int.
  const PictureSize target =
      FitIntoBox({static_cast<int>(d->info.image_width), static_cast<int>(d->info.image_height)},
                 options.fit_into_box);
  d->info.scale_num =
      fitting ? ChooseScale(d->info.image_width, d->info.image_height, target.width, target.height)
              : ChooseScale(d->info.image_width, d->info.image_height, options.min_width,
                            options.min_height);
  d->info.scale_denom = kDctSize;
  if (!JpegCalcOutputDimensions(d)) return Failure(d->error.message);

  std::optional<Bitmap24> picture =
      Bitmap24::Create(d->info.output_width, d->info.output_height, options.max_pixels);
  if (!picture) return Failure("picture too large");
  // At 1/8 scale only the DC coefficients matter (and a few AC ones of some chroma); the
  // scan that reads nothing else takes half the time of libjpeg's, which decodes them all.
  if (path != JpegPath::kLibjpegOnly && d->info.min_DCT_scaled_size == 1 &&
      TryDcScan(*d, bytes, *picture)) {
    by_dc_scan = true;
    return FitResult(DecodeResult{std::move(picture), {}, false}, fitting, target);
  }
  if (path == JpegPath::kDcScanOnly) return Failure("not for the DC scan");
  std::vector<JSAMPLE> cmyk_row;
  if (cmyk) cmyk_row.resize(std::size_t{d->info.output_width} * 4);
  const bool complete =
      JpegReadRows(d, picture->Row(0), picture->Stride(), cmyk ? cmyk_row.data() : nullptr);
  if (!complete && d->rows_done == 0) return Failure(d->error.message);
  DecodeResult result;
  result.picture = std::move(picture);
  if (!complete) {
    result.partial = true;
    result.error = std::string("JPEG: ") + d->error.message;
  } else if (d->error.data_ended) {
    result.partial = true;
    result.error = std::string("JPEG: ") + d->error.damage;
  }
  return FitResult(std::move(result), fitting, target);
}

EncodeResult EncodeJpegUnguarded(const Bitmap24& picture) {
  if (picture.Empty()) return EncodeResult{{}, "JPEG: empty picture"};
  if (picture.Width() > JPEG_MAX_DIMENSION || picture.Height() > JPEG_MAX_DIMENSION) {
    return EncodeResult{{}, "JPEG: picture too large"};
  }
  auto encoder = std::make_unique<JpegEncoder>();
  if (!JpegWrite(encoder.get(), picture.Row(0), picture.Stride(), picture.Width(),
                 picture.Height())) {
    return EncodeResult{{}, std::string("JPEG: ") + encoder->error.message};
  }
  EncodeResult result;
  result.bytes.assign(encoder->data, encoder->data + encoder->used);
  return result;
}

DecodeResult DecodeJpegOn(std::span<const std::uint8_t> bytes, const DecodeOptions& options,
                          JpegPath path, bool& by_dc_scan) {
  // Allocation failures in our own containers end here; none can arise inside the C
  // library's callbacks.
  try {
    return DecodeJpegUnguarded(bytes, options, path, by_dc_scan);
  } catch (const std::bad_alloc&) {
    by_dc_scan = false;
    return Failure("out of memory");
  }
}

}  // namespace

DecodeResult DecodeJpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  bool by_dc_scan = false;
  return DecodeJpegOn(bytes, options, JpegPath::kFastest, by_dc_scan);
}

DecodeResult DecodeJpegWithLibjpeg(std::span<const std::uint8_t> bytes,
                                   const DecodeOptions& options) {
  bool by_dc_scan = false;
  return DecodeJpegOn(bytes, options, JpegPath::kLibjpegOnly, by_dc_scan);
}

std::optional<DecodeResult> DecodeJpegByDcScan(std::span<const std::uint8_t> bytes,
                                               const DecodeOptions& options) {
  bool by_dc_scan = false;
  DecodeResult result = DecodeJpegOn(bytes, options, JpegPath::kDcScanOnly, by_dc_scan);
  if (!by_dc_scan) return std::nullopt;
  return result;
}

std::optional<PictureSize> JpegSize(std::span<const std::uint8_t> bytes) {
  try {
    auto decoder = std::make_unique<JpegDecoder>();
    if (!JpegReadHeader(decoder.get(), bytes.data(), bytes.size())) return std::nullopt;
    const jpeg_decompress_struct& info = decoder->info;
    // libjpeg refuses sides beyond JPEG_MAX_DIMENSION, so they fit an int.
    if (info.image_width == 0 || info.image_height == 0) return std::nullopt;
    return PictureSize{static_cast<int>(info.image_width), static_cast<int>(info.image_height)};
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

EncodeResult EncodeJpeg(const Bitmap24& picture) {
  // Allocation failures in our own containers end here; none can arise inside the C
  // library's callbacks.
  try {
    return EncodeJpegUnguarded(picture);
  } catch (const std::bad_alloc&) {
    return EncodeResult{{}, "JPEG: out of memory"};
  }
}

}  // namespace glanoir
