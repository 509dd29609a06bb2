// Form bodies as a form decoder reads them, and reply bodies made fit for the log.

#include <gtest/gtest.h>

#include <QUrlQuery>

#include "yarvik/web/WebText.h"

namespace
{
TEST(WebTextTest, FormFieldsSurviveAFormDecoder)
{
    const QString values[] = {"a+b", "a&b=c", "%41", "blank here", "é€", "", "~._-"};
    for (const QString& value : values)
    {
        SCOPED_TRACE(value.toStdString());
        const QByteArray body = WebText::formBody({{"grant_type", "password"}, {"pass word", value}});
        EXPECT_FALSE(body.contains('+'));
        // A form decoder reads '+' as a blank: decode the way the server does.
        QString text = QString::fromLatin1(body);
        text.replace('+', ' ');
        const QUrlQuery decoded(text);
        EXPECT_EQ(decoded.queryItemValue("pass word", QUrl::FullyDecoded), value);
        EXPECT_EQ(decoded.queryItems().first().first, "grant_type");
    }
}

TEST(WebTextTest, LoggedBodiesHideTokensAndStayShort)
{
    const QByteArray reply =
        R"({"access_token":"at-secret","refresh_token" : "rt-\"secret","expires_in":3600,"x":"keep"})";
    const QString logged = WebText::bodyForLog(reply);
    EXPECT_FALSE(logged.contains("secret"));
    EXPECT_TRUE(logged.contains("\"expires_in\":3600"));
    EXPECT_TRUE(logged.contains("keep"));
    // Cut off mid-token, or the token not a text: still hidden.
    EXPECT_FALSE(WebText::bodyForLog(R"({"refresh_token":"rt-sec)").contains("rt-sec"));
    EXPECT_FALSE(WebText::bodyForLog(R"({"access_token":12345})").contains("12345"));

    const QString huge = WebText::bodyForLog(QByteArray(10 * 1024 * 1024, 'x'));
    EXPECT_LT(huge.size(), 2100);
    EXPECT_TRUE(huge.endsWith("(10485760 bytes)"));
}
}
