#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/URL.h"

namespace {

using fnd::URL;
using fnd::URLComponents;
using fnd::URLQueryItem;
using fnd::Value;

TEST(URLTest, ParsesEveryComponent) {
    auto url = URL::parse("https://user:p%40ss@Host.example:8443/a/b%20c/d.xml?x=1&y=%C3%A5#frag");
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "p@ss");
    EXPECT_EQ(url->host(), "Host.example");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a/b c/d.xml");
    EXPECT_EQ(url->percentEncodedPath(), "/a/b%20c/d.xml");
    EXPECT_EQ(url->query(), "x=1&y=%C3%A5");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_EQ(url->absoluteString(), "https://user:p%40ss@Host.example:8443/a/b%20c/d.xml?x=1&y=%C3%A5#frag");
    EXPECT_EQ(url->lastPathComponent(), "d.xml");
    EXPECT_EQ(url->pathExtension(), "xml");

    auto ipv6 = URL::parse("http://[::1]:80/");
    ASSERT_TRUE(ipv6.has_value());
    EXPECT_EQ(ipv6->host(), "::1");
    EXPECT_EQ(ipv6->port(), 80);

    auto bare = URL::parse("http://h");
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->path(), "");
    EXPECT_EQ(bare->port(), std::nullopt);
    EXPECT_EQ(bare->query(), std::nullopt);

    auto emptyQuery = URL::parse("http://h/p?#");
    ASSERT_TRUE(emptyQuery.has_value());
    EXPECT_EQ(emptyQuery->query(), "") << "present but empty differs from missing";
    EXPECT_EQ(emptyQuery->fragment(), "");

    for (const char* relative :
         {"browse", "/tsoffice/client/settings", "?q=1", "#f", "", "../up", "//host/x"}) {
        auto ref = URL::parse(relative);
        ASSERT_TRUE(ref.has_value()) << relative;
        EXPECT_FALSE(ref->hasScheme()) << relative;
        EXPECT_EQ(ref->absoluteString(), relative);
    }
    EXPECT_EQ(URL::parse("mailto:someone@example.com")->path(), "someone@example.com");
    EXPECT_EQ(URL::parse("file:///tmp/a%20b")->path(), "/tmp/a b");
}

TEST(URLTest, RefusesMalformedStrings) {
    const char* cases[] = {
        "http://exa mple.com/",
        "http://host/a b",
        "http://host/\xc3\xa5",
        "http://host/%zz",
        "http://host/%4",
        "http://host:port/",
        "http://host:99999/",
        "http://[::1/",
        "http://[nonsense]/",
        "http://a@b@c/",
        "1http://host/",
        ":nothing",
        "a:b/c d",
        "http://host/<script>",
        "http://host/{x}",
        "http://host/a|b",
        "http://host/?q=\"",
        "http://host/#a#b",
        "http://host/\\",
        "http://ho^st/",
        "http://host/\t",
    };
    for (const char* text : cases) EXPECT_FALSE(URL::parse(text).has_value()) << text;
}

// RFC 3986 §5.4.1 and §5.4.2.
TEST(URLTest, ResolvesReferencesAsTheRFCExamples) {
    auto base = URL::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base.has_value());
    struct Case {
        const char* reference;
        const char* resolved;
    } cases[] = {
        // Normal examples.
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http:g"},
    };
    for (const auto& c : cases) {
        auto resolved = URL::parse(c.reference, *base);
        ASSERT_TRUE(resolved.has_value()) << c.reference;
        EXPECT_EQ(resolved->absoluteString(), c.resolved) << c.reference;
    }
    EXPECT_FALSE(URL::parse("g", *URL::parse("relative/base")).has_value()) << "a base needs a scheme";
    EXPECT_FALSE(URL::parse("a b", *base).has_value());
}

TEST(URLTest, ResolvesTheBackEndPaths) {
    auto base = URL::parse("https://cms.example:8443/tsoffice/client/ios/");
    ASSERT_TRUE(base.has_value());
    EXPECT_EQ(base->resolve("browse")->absoluteString(),
              "https://cms.example:8443/tsoffice/client/ios/browse");
    EXPECT_EQ(base->resolve("/tsoffice/client/settings")->absoluteString(),
              "https://cms.example:8443/tsoffice/client/settings");
    EXPECT_EQ(base->resolve("https://other/x?y=1")->absoluteString(), "https://other/x?y=1");
    // A base without a path gets "/" before a relative path.
    EXPECT_EQ(URL::parse("g", *URL::parse("http://a"))->absoluteString(), "http://a/g");
}

TEST(URLTest, EditsThePath) {
    struct Case {
        const char* url;
        const char* last;
        const char* deleted;
        const char* appended;  // with "x y"
    } cases[] = {
        {"http://h/a/b", "b", "http://h/a/", "http://h/a/b/x%20y"},
        {"http://h/a/b/", "b", "http://h/a/", "http://h/a/b/x%20y"},
        {"http://h/a", "a", "http://h/", "http://h/a/x%20y"},
        {"http://h/", "/", "http://h/", "http://h/x%20y"},
        {"http://h", "", "http://h", "http://h/x%20y"},
        {"http://h/a%2Fb?q=1#f", "a/b", "http://h/?q=1#f", "http://h/a%2Fb/x%20y?q=1#f"},
        {"file:///tmp/seek_cache/f.png", "f.png", "file:///tmp/seek_cache/",
         "file:///tmp/seek_cache/f.png/x%20y"},
    };
    for (const auto& c : cases) {
        auto url = URL::parse(c.url);
        ASSERT_TRUE(url.has_value()) << c.url;
        EXPECT_EQ(url->lastPathComponent(), c.last) << c.url;
        EXPECT_EQ(url->URLByDeletingLastPathComponent().absoluteString(), c.deleted) << c.url;
        EXPECT_EQ(url->URLByAppendingPathComponent("x y").absoluteString(), c.appended) << c.url;
    }
    auto url = *URL::parse("http://h/a/");
    EXPECT_EQ(url.URLByAppendingPathComponent("b?c#d").absoluteString(), "http://h/a/b%3Fc%23d");
    EXPECT_EQ(url.URLByAppendingPathComponent("b/c").absoluteString(), "http://h/a/b/c");
    EXPECT_EQ(url.URLByAppendingPathComponent("100%").absoluteString(), "http://h/a/100%25");
    EXPECT_EQ(URL::parse("http://h/a/b/c")->pathComponents(), (std::vector<std::string>{"/", "a", "b", "c"}));
    EXPECT_EQ(URL::fileURL("/tmp/a b").absoluteString(), "file:///tmp/a%20b");
}

TEST(URLTest, ReadsAndWritesQueryItems) {
    auto components = URLComponents::parse("http://h/p?a=1&b&c=2=3&&d=%26%3D&a=4");
    ASSERT_TRUE(components.has_value());
    auto items = components->queryItems();
    ASSERT_TRUE(items.has_value());
    std::vector<URLQueryItem> expected = {
        {"a", "1"}, {"b", std::nullopt}, {"c", "2=3"}, {"", std::nullopt}, {"d", "&="}, {"a", "4"},
    };
    EXPECT_EQ(*items, expected) << "order kept, split at the first \"=\", decoded";

    components->setQueryItems(std::vector<URLQueryItem>{
        {"language", "sv_vtlm"}, {"type", "ios"}, {"deviceId", "A&B=C+D #1/?"}, {"flag", std::nullopt}});
    EXPECT_EQ(components->string(),
              "http://h/p?language=sv_vtlm&type=ios&deviceId=A%26B%3DC%2BD%20%231/?&flag");
    EXPECT_EQ(components->queryItems()->at(2).value, "A&B=C+D #1/?");
    components->setQueryItems(std::nullopt);
    EXPECT_EQ(components->string(), "http://h/p");
    EXPECT_EQ(URLComponents::parse("http://h/")->queryItems(), std::nullopt);
}

TEST(URLTest, BuildsURLsFromComponents) {
    URLComponents c;
    c.setScheme("HTTPS");
    c.setHost("cms.example");
    c.setPort(8443);
    c.setPath("/tsoffice/client/ios/a b");
    c.setQuery("q=x y");
    c.setFragment("top");
    EXPECT_EQ(c.string(), "https://cms.example:8443/tsoffice/client/ios/a%20b?q=x%20y#top");
    ASSERT_TRUE(c.url().has_value());
    EXPECT_EQ(c.url()->host(), "cms.example");

    c.setHost("::1");
    EXPECT_EQ(c.string(), "https://[::1]:8443/tsoffice/client/ios/a%20b?q=x%20y#top");

    c.setPath("relative");
    EXPECT_EQ(c.string(), std::nullopt) << "a relative path cannot follow an authority";
    EXPECT_FALSE(c.setPercentEncodedPath("/bad path"));
    EXPECT_TRUE(c.setPercentEncodedPath("/good%20path"));
    EXPECT_EQ(c.path(), "/good path");

    URLComponents fromURL(*URL::parse("http://u@h/x"));
    EXPECT_EQ(fromURL.user(), "u");
    EXPECT_EQ(fromURL.path(), "/x");
}

TEST(URLTest, PercentEncodesAndDecodes) {
    EXPECT_EQ(fnd::percentEncode("a b/ü?", fnd::URLCharacterSet::pathAllowed()), "a%20b/%C3%BC%3F");
    EXPECT_EQ(fnd::percentEncode("a b/ü?", fnd::URLCharacterSet::unreserved()), "a%20b%2F%C3%BC%3F");
    EXPECT_EQ(fnd::percentDecode("a%20b%2f%C3%BC+"), "a b/ü+") << "hex in either case; \"+\" stays";
    EXPECT_EQ(fnd::percentDecode("100%"), std::nullopt);
    EXPECT_EQ(fnd::percentDecode("%g0"), std::nullopt);
    EXPECT_EQ(fnd::percentDecode("%FF"), std::nullopt) << "not UTF-8";
    EXPECT_EQ(fnd::percentDecode("%C0%80"), std::nullopt) << "overlong";
}

// The HTTP layer's query-string contract, byte for byte.
TEST(QueryStringTest, EscapesByRFC3986WithTheSubDelimitersToo) {
    EXPECT_EQ(fnd::percentEscapeQueryComponent(":#[]@!$&'()*+,;="),
              "%3A%23%5B%5D%40%21%24%26%27%28%29%2A%2B%2C%3B%3D");
    EXPECT_EQ(fnd::percentEscapeQueryComponent("AZaz09-._~/?"), "AZaz09-._~/?")
        << "unreserved, \"/\" and \"?\" stay";
    EXPECT_EQ(fnd::percentEscapeQueryComponent(" %\"<>\\^`{|}\x7f"), "%20%25%22%3C%3E%5C%5E%60%7B%7C%7D%7F");
    EXPECT_EQ(fnd::percentEscapeQueryComponent("å 😀"), "%C3%A5%20%F0%9F%98%80");
}

TEST(QueryStringTest, SortsPairsByKey) {
    fnd::Dictionary parameters{{"offset", 0},
                               {"language", "sv_vtlm"},
                               {"Zeta", "upper case sorts first"},
                               {"q", "a&b=c d"},
                               {"maxResults", 25}};
    EXPECT_EQ(fnd::queryStringFromParameters(parameters),
              "Zeta=upper%20case%20sorts%20first&language=sv_vtlm&maxResults=25&offset=0&q=a%26b%3Dc%20d");
    EXPECT_EQ(fnd::queryStringFromParameters({}), "");
}

TEST(QueryStringTest, WritesValuesAndNestedCollections) {
    fnd::Dictionary parameters{
        {"ids", Value::array({"b", "a"})},
        {"filter", Value::dictionary({{"y", 1}, {"x", Value::array({true, false})}})},
        {"none", Value::null()},
        {"skipped", Value()},
        {"empty", Value::array({})},
        {"ratio", 0.5},
        {"bookmarkSecs", 1234},
    };
    EXPECT_EQ(fnd::queryStringFromParameters(parameters),
              "bookmarkSecs=1234"
              "&filter%5Bx%5D%5B%5D=1&filter%5Bx%5D%5B%5D=0&filter%5By%5D=1"
              "&ids%5B%5D=b&ids%5B%5D=a"
              "&none"
              "&ratio=0.5");
}

TEST(QueryStringTest, AppendsWithTheRightSeparator) {
    struct Case {
        const char* url;
        const char* query;
        const char* result;
    } cases[] = {
        {"https://h/ios/browse", "a=1", "https://h/ios/browse?a=1"},
        {"https://h/ios/browse?x=2", "a=1", "https://h/ios/browse?x=2&a=1"},
        {"https://h/ios/browse?", "a=1", "https://h/ios/browse?a=1"},
        {"https://h/p#frag", "a=1", "https://h/p?a=1#frag"},
        {"https://h/p?x=1#f?g", "a=1", "https://h/p?x=1&a=1#f?g"},
        {"https://h/p", "", "https://h/p"},
    };
    for (const auto& c : cases) EXPECT_EQ(fnd::URLStringByAppendingQuery(c.url, c.query), c.result) << c.url;
}

}  // namespace
