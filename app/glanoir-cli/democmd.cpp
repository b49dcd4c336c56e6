// glanoir-cli demo: serves a small gallery made on the spot on 127.0.0.1 and hunts it,
// so that the main job can be seen working without a display or a network.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include <httplib.h>

#include "app/glanoir-cli/cliargs.h"
#include "app/glanoir-cli/commands.h"
#include "app/glanoir-cli/huntrun.h"
#include "app/glanoir-cli/huntsession.h"
#include "platform/picturecodec.h"

namespace glanoir::cli {

const char* const kDemoUsage =
    "glanoir-cli demo [--dest DIR] [--keep-serving]\n"
    "  Serves a demo gallery on 127.0.0.1, hunts it (page, thumbnails, images) into DIR\n"
    "  (default: a new folder under the temporary folder) and prints what it stored.\n";

namespace {

constexpr int kPictures = 6;

// A picture of rings around a centre that moves with the number, so each one differs.
std::string Picture(PictureFormat format, int number, int width, int height) {
  Bitmap24 picture = *Bitmap24::Create(width, height);
  const int cx = width * (number + 1) / (kPictures + 2), cy = height / 2;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int d = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (8 + number);
      picture.SetPixel(x, y, {static_cast<uint8_t>(d * 7 + number * 40),
                              static_cast<uint8_t>(255 - d * 3), static_cast<uint8_t>(x + number * 20)});
    }
  }
  EncodeResult encoded = EncodePicture(format, picture);
  return std::string(encoded.bytes.begin(), encoded.bytes.end());
}

// Path -> (content type, body) of the whole demo site.
std::map<std::string, std::pair<std::string, std::string>> DemoSite() {
  std::map<std::string, std::pair<std::string, std::string>> site;
  std::string gallery = "<html><head><title>Glanoir demo gallery</title></head><body>\n"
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
    gallery += "<a href=\"" + full.substr(1) + "\"><img src=\"" + thumb.substr(1) +
               "\">Picture " + n + "</a>\n";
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

int RunDemo(int argc, char** argv) {
  Args args(argc, argv, 2, {"dest"}, {"keep-serving", "help"});
  if (args.Has("help")) {
    std::fputs(kDemoUsage, stdout);
    return kExitOk;
  }
  if (!args.ok() || !args.Positionals().empty()) {
    std::fprintf(stderr, "glanoir-cli demo: %s\nusage: %s",
                 args.ok() ? "no arguments expected" : args.Error().c_str(), kDemoUsage);
    return kExitUsage;
  }

  const auto site = DemoSite();
  httplib::Server server;
  server.Get(".*", [&site](const httplib::Request& request, httplib::Response& response) {
    const auto found = site.find(request.path == "/" ? "/index.html" : request.path);
    if (found == site.end()) {
      response.status = 404;
      return;
    }
    response.set_content(found->second.second, found->second.first);
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    std::fprintf(stderr, "glanoir-cli demo: cannot listen on 127.0.0.1\n");
    return kExitFailed;
  }
  std::thread serving([&server] { server.listen_after_bind(); });

  std::string dest = args.Value("dest");
  if (dest.empty()) {
    std::error_code error;
    dest = (std::filesystem::temp_directory_path(error) / "glanoir-demo-XXXXXX").string();
    if (mkdtemp(dest.data()) == nullptr) dest.clear();
  }
  int status = kExitFailed;
  if (!dest.empty()) {
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/index.html";
    std::printf("demo: serving the gallery at %s\n", url.c_str());
    std::printf("demo: hunting it into %s\n", std::filesystem::absolute(dest).c_str());
    std::fflush(stdout);
    HuntSettings settings;
    settings.destination_folder = std::filesystem::absolute(dest).string();
    settings.user_agent = DefaultUserAgent();
    HuntOptions options;
    options.url = url;
    options.extensions = ".jpg,.jpeg,.gif,";
    options.thumbnails = true;
    options.store = true;
    {
      std::error_code ignored;
      std::filesystem::create_directories(settings.destination_folder, ignored);
      HuntSession session(settings);
      status = RunHuntPhases(session, options, true) ? kExitOk : kExitFailed;
    }
    std::printf("demo: the pictures are in %s\n", settings.destination_folder.c_str());
    if (args.Has("keep-serving")) {
      std::printf("demo: still serving at %s (Ctrl+C ends)\n", url.c_str());
      std::fflush(stdout);
      serving.join();
      return status;
    }
  }
  server.stop();
  serving.join();
  return status;
}

}  // namespace glanoir::cli
