// Splitting "http_proxy" into the proxy defaults.
#include "ProxyHandling.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace {

struct ProxyCase {
    const char *value;
    const char *host;
    int port;
    const char *user;      // nullptr: none
    const char *password;  // nullptr: none
};

std::ostream &operator<<(std::ostream &out, const ProxyCase &c)
{
    return out << (c.value ? c.value : "(none)");
}

// Test names from the text: letters and digits kept, everything else "_".
std::string caseName(int index, const char *text)
{
    std::string name = "n" + std::to_string(index) + "_";
    for (const char *c = text ? text : "none"; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

class ProxyParsing : public testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyParsing, SplitsHostPortAndUserInformation)
{
    const ProxyCase &c = GetParam();
    const vorn::proxy::ProxyParts parts = vorn::proxy::parse(c.value);
    EXPECT_EQ(parts.host, c.host) << c.value;
    EXPECT_EQ(parts.port, c.port) << c.value;
    EXPECT_EQ(parts.username.value_or("<none>"), c.user ? c.user : "<none>") << c.value;
    EXPECT_EQ(parts.password.value_or("<none>"), c.password ? c.password : "<none>") << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ProxyParsing,
    testing::Values(ProxyCase{"http://proxy.example:3128/", "proxy.example", 3128, nullptr, nullptr},
                    ProxyCase{"proxy.example:8000", "proxy.example", 8000, nullptr, nullptr},
                    ProxyCase{"http://proxy.example", "proxy.example", -1, nullptr, nullptr},
                    ProxyCase{"http://bob:pw@proxy:81", "proxy", 81, "bob", "pw"},
                    ProxyCase{"http://bob@proxy:81", "proxy", 81, "bob", ""},
                    ProxyCase{"http://bob:123@proxy", "proxy", -1, "bob", "123"},
                    ProxyCase{"http://a@b:pw@proxy:82", "proxy", 82, "a@b", "pw"},
                    ProxyCase{"http://proxy:notaport", "proxy", -1, nullptr, nullptr},
                    ProxyCase{"", "", -1, nullptr, nullptr}),
    [](const auto &info) { return caseName(static_cast<int>(info.index), info.param.value); });

TEST(ProxyEnvironment, UnsetVariableGivesNoProxyAndNoParts)
{
    g_unsetenv("http_proxy");
    EXPECT_EQ(ProxyHandling_UseProxy(), 0);
    EXPECT_EQ(ProxyHandling_GetProxyHost(), nullptr);
    EXPECT_EQ(ProxyHandling_GetProxyUsername(), nullptr);
    EXPECT_EQ(ProxyHandling_GetProxyPort(), -1);

    g_setenv("http_proxy", "http://proxy:8080", TRUE);
    EXPECT_EQ(ProxyHandling_UseProxy(), 1);
    gchar *host = ProxyHandling_GetProxyHost();
    EXPECT_STREQ(host, "proxy");
    g_free(host);
    EXPECT_EQ(ProxyHandling_GetProxyPassword(), nullptr) << "no user information";
    g_unsetenv("http_proxy");
}

}  // namespace
