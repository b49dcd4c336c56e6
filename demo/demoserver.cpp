/*
 * Builds a small site in memory, pages and encoded pictures alike, and answers GET requests from
 * it on the loopback address. The constructor fills the map, registers one handler, binds a port
 * and only then starts the listening thread. The handler merely reads the map, which stays
 * unchanged from then on, so requests need no lock. The destructor stops the server and joins the
 * thread before the state goes.
 */
#include "demo/demoserver.h"

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <httplib.h>

#include "platform/bitmap24.h"
#include "platform/picturecodec.h"

namespace glanoir {
namespace {

constexpr int kPictures = 6;

// A picture of rings around a centre that moves with the number, so each one differs.
std::string Picture(PictureFormat format, int number, int width, int height) {
  Bitmap24 picture = *Bitmap24::Create(width, height);
  // Stays inside the picture for numbers 1 to 6: at width 480 the centre runs from 120 to 420.
  const int cx = width * (number + 1) / (kPictures + 2), cy = height / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The squared distance needs no root, and the casts below wrap modulo 256, which is what
      // draws the bands: for number 1, d = 36 gives 292 in the first channel, stored as 36.
      const int d = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (8 + number);
      picture.SetPixel(x, y,
                       {static_cast<uint8_t>(d * 7 + number * 40),
                        static_cast<uint8_t>(255 - d * 3), static_cast<uint8_t>(x + number * 20)});
    }
  }
  EncodeResult encoded = EncodePicture(format, picture);
  return std::string(encoded.bytes.begin(), encoded.bytes.end());
}

// Path -> (content type, body) of the whole demo site.
std::map<std::string, std::pair<std::string, std::string>> DemoSite() {
  std::map<std::string, std::pair<std::string, std::string>> site;
  std::string gallery =
      "<html><head><title>Glanoir demo gallery</title></head><body>\n"
      "<h1>Seaside</h1>\n";
  std::string large = "<html><body><h1>Large pictures</h1>\n";
  for (int i = 1; i <= kPictures; ++i) {
    const bool gif = i == kPictures;
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    const std::string full = "/pictures/seaside" + n + (gif ? ".gif" : ".jpg");
    const std::string thumb = "/thumbs/seaside" + n + (gif ? ".gif" : ".jpg");
    const PictureFormat format = gif ? PictureFormat::kGif : PictureFormat::kJpeg;
    const std::string type = gif ? "image/gif" : "image/jpeg";
    site[full] = {type, Picture(format, i, 480, 360)};
    site[thumb] = {type, Picture(format, i, 96, 72)};
    // Links here lose their leading slash and are relative to the page, while the large page keeps
    // rooted paths, so the site shows both forms.
    gallery += "<a href=\"" + full.substr(1) + "\"><img src=\"" + thumb.substr(1) + "\">Picture " +
               n + "</a>\n";
    large += "<img src=\"" + full + "\">\n";
  }
  gallery += "<a href=\"large.html\">Large pictures</a>\n</body></html>\n";
  large += "</body></html>\n";
  site["/index.html"] = {"text/html", gallery};
  site["/large.html"] = {"text/html", large};
  site["/list.html"] = {"text/html",
                        "<html><body><a href=\"index.html\">Seaside</a>\n"
                        "<a href=\"large.html\">Large pictures</a></body></html>\n"};
  return site;
}

}  // namespace

struct DemoServer::State {
  std::map<std::string, std::pair<std::string, std::string>> site = DemoSite();
  httplib::Server server;
  int port = 0;
  std::thread serving;
};

DemoServer::DemoServer() : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.server.Get(".*", [&s](const httplib::Request& request, httplib::Response& response) {
    const auto found = s.site.find(request.path == "/" ? "/index.html" : request.path);
    if (found == s.site.end()) {
      response.status = 404;
      return;
    }
    response.set_content(found->second.second, found->second.first);
  });
  // The port is known before the thread starts, so Url() is right once the constructor returns;
  // when binding fails no thread is made.
  s.port = s.server.bind_to_any_port("127.0.0.1");
  if (s.port > 0) s.serving = std::thread([&s] { s.server.listen_after_bind(); });
}

DemoServer::~DemoServer() {
  state_->server.stop();
  if (state_->serving.joinable()) state_->serving.join();
}

bool DemoServer::Ok() const { return state_->port > 0; }

std::string DemoServer::Url() const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/index.html";
}

void DemoServer::ServeForever() {
  // Joining here leaves the thread unjoinable, so the destructor then skips its own join.
  if (state_->serving.joinable()) state_->serving.join();
}

}  // namespace glanoir
