// Message bodies for Beast that fit the service: a request body read straight into one string
// with room for the JSON parser's padding (no zero-filling, no second copy; inflated on the way
// in when gzip-compressed), and an answer sent from the pieces it was built in (a large pull is
// never joined into one string).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <zlib.h>

#include <algorithm>

namespace kesto::sync {

inline constexpr std::size_t kBodyPadding = 64;

// A request body as it is handed to the service: the JSON text, inflated when the client sent it
// gzip-compressed. `limit` bounds the text after inflation; the transport sets it from the route.
struct RequestText {
  std::string text;
  std::size_t limit = 0;
  bool gzip = false;
};

struct PaddedStringBody {
  using value_type = RequestText;

  static std::uint64_t size(const value_type& body) { return body.text.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
    ~reader() {
      if (inflating_) inflateEnd(&stream_);
    }

    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& error) {
      error = {};
      if (body_.gzip) {
        // 16 + window bits: a gzip wrapper, not a bare zlib one.
        if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) {
          error = boost::beast::http::error::bad_transfer_encoding;
          return;
        }
        inflating_ = true;
        if (length) body_.text.reserve(std::min<std::size_t>(body_.limit, *length * 4) + kBodyPadding);
      } else if (length) {
        body_.text.reserve(static_cast<std::size_t>(*length) + kBodyPadding);
      }
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& error) {
      std::size_t total = 0;
      error = {};
      for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
           ++it) {
        boost::asio::const_buffer buffer = *it;
        total += buffer.size();
        if (body_.gzip ? !inflate_some(buffer, error) : !append(static_cast<const char*>(buffer.data()), buffer.size(), error)) {
          return total;
        }
      }
      return total;
    }

    void finish(boost::beast::error_code& error) {
      error = {};
      if (inflating_ && !ended_) error = boost::beast::http::error::partial_message;
    }

   private:
    bool append(const char* data, std::size_t size, boost::beast::error_code& error) {
      if (body_.limit != 0 && body_.text.size() + size > body_.limit) {
        error = boost::beast::http::error::body_limit;
        return false;
      }
      if (body_.text.capacity() < body_.text.size() + size + kBodyPadding) {
        body_.text.reserve((body_.text.size() + size) * 2 + kBodyPadding);
      }
      body_.text.append(data, size);
      return true;
    }

    // Inflates as the compressed bytes stream in, so the limit holds for what the service reads.
    bool inflate_some(boost::asio::const_buffer buffer, boost::beast::error_code& error) {
      stream_.next_in = static_cast<Bytef*>(const_cast<void*>(buffer.data()));
      stream_.avail_in = static_cast<uInt>(buffer.size());
      char out[64 * 1024];
      while (stream_.avail_in > 0 && !ended_) {
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = sizeof out;
        const int result = inflate(&stream_, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
          error = boost::beast::http::error::bad_transfer_encoding;
          return false;
        }
        if (!append(out, sizeof out - stream_.avail_out, error)) return false;
        if (result == Z_STREAM_END) ended_ = true;
        if (result == Z_BUF_ERROR) break;
      }
      return true;
    }

    value_type& body_;
    z_stream stream_{};
    bool inflating_ = false;
    bool ended_ = false;
  };
};

struct PiecesBody {
  using value_type = std::vector<std::string>;

  static std::uint64_t size(const value_type& pieces) {
    std::uint64_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    return total;
  }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& pieces) : pieces_(pieces) {}

    void init(boost::beast::error_code& error) { error = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& error) {
      error = {};
      while (next_ < pieces_.size() && pieces_[next_].empty()) ++next_;
      if (next_ >= pieces_.size()) return boost::none;
      const auto& piece = pieces_[next_++];
      bool more = false;
      for (std::size_t i = next_; i < pieces_.size() && !more; ++i) more = !pieces_[i].empty();
      return std::make_pair(const_buffers_type(piece.data(), piece.size()), more);
    }

   private:
    const value_type& pieces_;
    std::size_t next_ = 0;
  };
};

}  // namespace kesto::sync
