#include "platform/foundation/NSURL.h"

#include <gmock/gmock.h>

namespace {

using platform::NSURL;
using testing::ElementsAre;
using testing::IsEmpty;

std::string resolved(std::string_view text, std::string_view base) {
  const auto url = NSURL::create(text, NSURL::create(base).value());
  return url ? url->absoluteString() : "(none)";
}

TEST(NSURLTest, ReadsAllParts) {
  const NSURL url = NSURL::create("HTTPS://user:secret@Host.example:8443/a%20b/c;d/?x=1&y=%26#top").value();
  EXPECT_EQ(url.absoluteString(), "HTTPS://user:secret@Host.example:8443/a%20b/c;d/?x=1&y=%26#top");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.host(), "Host.example");
  EXPECT_EQ(url.port(), 8443);
  EXPECT_EQ(url.path(), "/a b/c;d");
  EXPECT_THAT(url.pathComponents(), ElementsAre("/", "a b", "c;d"));
  EXPECT_EQ(url.query(), "x=1&y=%26");
  EXPECT_EQ(url.fragment(), "top");
  EXPECT_EQ(NSURL::create("http://[::1]:80/")->host(), "::1");
}

TEST(NSURLTest, ReadsDeepLinks) {
  const NSURL url = NSURL::create("KOVA-12345://01/LAUNCH-EV?token=a%20b&flag&empty=&token=c").value();
  EXPECT_EQ(url.scheme(), "kova-12345");
  EXPECT_EQ(url.host(), "01");
  EXPECT_THAT(url.pathComponents(), ElementsAre("/", "LAUNCH-EV"));
  std::string items;
  for (const auto& [name, value] : url.queryItems()) items += name + "=" + value.value_or("(none)") + ";";
  EXPECT_EQ(items, "token=a b;flag=(none);empty=;token=c;");

  EXPECT_EQ(NSURL::create("kova-1:///launch-ev")->host(), "");
  EXPECT_EQ(NSURL::create("kova-1:launch-ev")->host(), std::nullopt);
  EXPECT_THAT(NSURL::create("kova-1://1")->pathComponents(), IsEmpty());
  EXPECT_THAT(NSURL::create("kova-1://1//launch-ev//extra/")->pathComponents(),
              ElementsAre("/", "launch-ev", "extra"));
}

TEST(NSURLTest, EncodesWhatMayNotStandThere) {
  EXPECT_EQ(NSURL::create("http://h/é \"q\"?a=<b>&p=100%&k=%2520|\x01#x#y")->absoluteString(),
            "http://h/%C3%A9%20%22q%22?a=%3Cb%3E&p=100%25&k=%2520%7C%01#x%23y");
  EXPECT_EQ(NSURL::create("h?t=é&k=%2520")->queryItems()[0].value, "é");
}

TEST(NSURLTest, RefusesWhatIsNoURL) {
  for (const char* text :
       {"", "http://", "http:///path", "https://ho st/", "http://h\x01/", "http://h:99999/", "http://h:8x/",
        "http://[::1/", "1a://h", "://h", "http://a<b>/"}) {
    EXPECT_EQ(NSURL::create(text), std::nullopt) << text;
  }
}

TEST(NSURLTest, ResolvesAgainstABase) {
  const struct {
    const char *text, *base, *whole;
  } cases[] = {{"h?a=1&b=ios", "https://host", "https://host/h?a=1&b=ios"},
               {"api/x", "https://host:8443/base/index?q", "https://host:8443/base/api/x"},
               {"api/x", "https://host/base/", "https://host/base/api/x"},
               {"h?t=é b&k=%2520&u=a:b//c", "https://host", "https://host/h?t=%C3%A9%20b&k=%2520&u=a:b//c"},
               {"../x/./y", "http://h/a/b/c", "http://h/a/x/y"},
               {"../../../x/..", "http://h/a/b", "http://h/"},
               {"?z=1", "http://h/a/b?y", "http://h/a/b?z=1"},
               {"#f", "http://h/a?y", "http://h/a?y#f"},
               {"", "http://h/a?y#f", "http://h/a?y"},
               {"/x", "http://h/a/b", "http://h/x"},
               {"//other/x", "http://h/a/b", "http://other/x"},
               {"///x", "http://h/a/b", "(none)"},
               {"ftp://other/x", "http://h/a/b", "ftp://other/x"},
               {"next", "kova-12345://1/launch-ev", "kova-12345://1/next"}};
  for (const auto& [text, base, whole] : cases) EXPECT_EQ(resolved(text, base), whole) << base;
  const std::string pixel = "h?a=1&sp=" + std::string(9 << 20, 'x');
  EXPECT_TRUE(resolved(pixel, "https://host") == "https://host/" + pixel) << "a long one";
}

TEST(NSURLTest, NamesFiles) {
  const NSURL folder = NSURL::fileURL("/var/app data/100%");
  EXPECT_EQ(folder.absoluteString(), "file:///var/app%20data/100%25");
  EXPECT_TRUE(folder.isFileURL());
  EXPECT_EQ(folder.path(), "/var/app data/100%");
  const NSURL file = folder.appendingPathComponent("batches", true).appendingPathComponent("a?b#%20.json");
  EXPECT_EQ(file.absoluteString(), "file:///var/app%20data/100%25/batches/a%3Fb%23%2520.json");
  EXPECT_EQ(file.path(), "/var/app data/100%/batches/a?b#%20.json");
  EXPECT_EQ(NSURL::create("http://h?q")->appendingPathComponent("x").absoluteString(), "http://h/x?q");
}

}  // namespace
