/*
 * Checks that an error describes itself and carries an underlying error and an HTTP response. A
 * single chain is built step by step, with each "with" call returning a new error, and both ends
 * are then inspected.
 */
#include <gtest/gtest.h>

#include "foundation/Error.h"

namespace {

TEST(ErrorTest, DescriptionUnderlyingErrorAndResponse) {
    auto plain = fnd::Error::make(fnd::kURLErrorDomain, fnd::URLError::TimedOut);
    // Without a message of its own, an error gets a text built from its domain and code.
    EXPECT_EQ(plain->localizedDescription(),
              "The operation couldn\u2019t be completed. (NSURLErrorDomain error -1001.)");
    EXPECT_TRUE(plain->is(fnd::kURLErrorDomain, -1001));

    auto cause = fnd::Error::make("VLHTTPClient", 7, "The server said no.");
    auto response = std::make_shared<fnd::HTTPResponse>();
    response->statusCode = 503;
    // The odd capitals and the leading space are deliberate. header() finds the name whatever its
    // case and returns the value untouched, while mimeType() trims it, drops the part after the
    // semicolon and lowers the case.
    response->headers = {{"content-TYPE", " Application/XML; charset=utf-8"}};
    auto wrapped = plain->withUnderlyingError(cause)->withResponse(response);
    EXPECT_EQ(wrapped->underlyingError(), cause);
    // The cause is also reachable through the user info, and comparing the pointers shows that it
    // is the same object.
    EXPECT_EQ(wrapped->userInfo()[fnd::kUnderlyingErrorKey].object<fnd::Error>(), cause);
    EXPECT_EQ(wrapped->response()->statusCode, 503);
    EXPECT_EQ(wrapped->response()->header("Content-Type"), " Application/XML; charset=utf-8");
    EXPECT_EQ(wrapped->response()->mimeType(), "application/xml");
    EXPECT_EQ(plain->underlyingError(), nullptr);  // copies leave the original alone
    EXPECT_EQ(cause->localizedDescription(), "The server said no.");
}

}  // namespace
