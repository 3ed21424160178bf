// Message bodies for Beast that fit the service: a request body read straight into one string
// with room for the JSON parser's padding (no zero-filling, no second copy), and an answer sent
// from the pieces it was built in (a large pull is never joined into one string).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

namespace kesto::sync {

inline constexpr std::size_t kBodyPadding = 64;

struct PaddedStringBody {
  using value_type = std::string;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, boost::beast::error_code& error) {
      if (length) body_.reserve(static_cast<std::size_t>(*length) + kBodyPadding);
      error = {};
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::beast::error_code& error) {
      std::size_t total = 0;
      for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers);
           ++it) {
        boost::asio::const_buffer buffer = *it;
        if (body_.capacity() < body_.size() + buffer.size() + kBodyPadding) {
          body_.reserve((body_.size() + buffer.size()) * 2 + kBodyPadding);
        }
        body_.append(static_cast<const char*>(buffer.data()), buffer.size());
        total += buffer.size();
      }
      error = {};
      return total;
    }

    void finish(boost::beast::error_code& error) { error = {}; }

   private:
    value_type& body_;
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
