// fw_embed_configuration: the bytes of every file, with the substitutions made.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/config.hpp"

const fw::EmbeddedConfig& embedded_test_config();

namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(std::string(EMBEDDED_TEST_DIR) + "/" + path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(Embed, HoldsEveryFileWithItsSubstitutions) {
  const auto& config = embedded_test_config();
  std::map<std::string, std::string> files, pages;
  for (const auto& f : config.files) files[std::string(f.path)] = std::string(f.content);
  for (const auto& f : config.page_set) pages[std::string(f.path)] = std::string(f.content);

  EXPECT_EQ(files, (std::map<std::string, std::string>{
                       {"app.json",
                        R"({"identifier":"com.example.embedded","origin":"https://svc.example/","pageSet":"../pages",)"
                        R"("bundle":{"icons":["icons/dot.png"]}})"
                        "\n"},
                       {"capabilities/page.json", R"({"identifier":"page","remote":{"urls":["https://svc.example/*"]}})"},
                   }));
  // The page set comes from app.json's "pageSet", byte for byte.
  EXPECT_EQ(pages, (std::map<std::string, std::string>{
                        {"/empty.txt", ""},
                        {"/index.html", file_bytes("pages/index.html")},
                        {"/sixty-four.txt", std::string(64, 'x')},
                    }));
  EXPECT_EQ(pages["/index.html"], "<!doctype html>\r\n<title>Gr\xc3\xbc\xc3\x9f" "e</title>\r\n");
}

// The window icons are the PNG images app.json's bundle names, relative to the folder
// that holds the configuration folder.
TEST(Embed, WindowIconsAreTheBundlesPngImages) {
  const auto& config = embedded_test_config();
  ASSERT_EQ(config.icons.size(), 1u);
  EXPECT_EQ(config.icons[0].path, "dot.png");
  EXPECT_EQ(config.icons[0].content, file_bytes("icons/dot.png"));
  EXPECT_TRUE(config.icons[0].content.starts_with("\x89PNG\r\n\x1a\n"));
}

}  // namespace
