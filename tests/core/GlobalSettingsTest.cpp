// The global settings as the engine sees them: the exact options sent at
// registration and after each change, TMPDIR, the autosave, and the defaults
// taken from the environment.
#include "ConfigFile.h"
#include "ConfigFileInternal.h"
#include "GlobalSettings.h"
#include "OptionsDatabase.h"
#include "TestEnvironment.h"
#include "VornControl.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum : gint32 {
    kCacheDirectory = 6, kCdOverburn = 17, kCdOverburnAbsolute = 18, kRelativeFrames = 19, kAbsoluteFrames = 20,
    kDvdOverburn = 21, kDvdMegabytes = 22, kShortLeadOut = 23, kProxyUse = 32, kProxyHost = 33, kProxyPort = 34,
    kProxyUser = 35, kProxyPassword = 36, kSteadyfillAutomatic = 37, kSteadyfillMegabytes = 38, kAutosave = 57,
    kAutosaveMinutes = 58
};

using Sent = std::vector<std::pair<int, int>>;

// The numeric options the engine received since the last call, in order.
Sent takeSentOptions()
{
    Sent sent;
    for (int i = 0; i < VornControl_GetOptionCount(); ++i) {
        VornControlOption record{};
        if (VornControl_GetOption(i, &record))
            sent.emplace_back(record.id, record.intValue);
    }
    VornControl_ClearRecordedOptions();
    return sent;
}

std::string text(gint32 id)
{
    gchar *value = OptionsDatabase_GetStringOptionValue(GlobalSettingsOptionsDatabase, id);
    std::string result = value ? value : "<null>";
    g_free(value);
    return result;
}

class GlobalSettingsTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_unsetenv("http_proxy");
        OptionsDatabase_InitDatabases();
        VornControl_ClearRecordedOptions();
    }
    void TearDown() override
    {
        ConfigFile_StopAutosave();
        OptionsDatabase_DestroyDatabases();
        fs::remove_all(vorn::test::homeDir() / ".vorn");
    }
    OptionsDatabase *settings() { return GlobalSettingsOptionsDatabase; }
};

TEST_F(GlobalSettingsTest, RegistrationSendsTheDefaultsInOrderAndSavesOnce)
{
    const fs::path file = vorn::test::homeDir() / ".vorn" / "config";
    fs::remove(file);
    GlobalSettingsDatabase_RegisterVornAPICallbacks();
    // Steadyfill twice (automatic, then size), CD and DVD overburning off,
    // nothing for the sizes while overburning is off, then the short lead-out.
    EXPECT_EQ(takeSentOptions(), (Sent{{1, 0}, {1, 0}, {4, 0}, {5, 0}, {1005, 0}}));
    EXPECT_STREQ(g_getenv("TMPDIR"), text(kCacheDirectory).c_str());
    EXPECT_TRUE(fs::exists(file)) << "automatic saving on: the autosave starts and saves";
    EXPECT_NE(vorn::configfile::autosaveSource(), 0u);
}

TEST_F(GlobalSettingsTest, RegistrationSendsValuesReadFromTheSettingsFiles)
{
    OptionsDatabase_SetBooleanOptionValue(settings(), kCdOverburn, 1);
    OptionsDatabase_SetBooleanOptionValue(settings(), kCdOverburnAbsolute, 0);
    OptionsDatabase_SetBooleanOptionValue(settings(), kDvdOverburn, 1);
    OptionsDatabase_SetBooleanOptionValue(settings(), kSteadyfillAutomatic, 0);
    OptionsDatabase_SetBooleanOptionValue(settings(), kShortLeadOut, 1);
    OptionsDatabase_SetBooleanOptionValue(settings(), kAutosave, 0);
    EXPECT_TRUE(takeSentOptions().empty()) << "nothing reaches the engine before registration";

    GlobalSettingsDatabase_RegisterVornAPICallbacks();
    EXPECT_EQ(takeSentOptions(), (Sent{{1, 83886080}, {1, 83886080},  // Steadyfill 80 MB in bytes
                                       {7, 6750}, {5, 2304000},       // relative CD, DVD 4500 MB in blocks
                                       {7, 6750},                     // the mode handler
                                       {7, 6750}, {4, 369000}, {5, 2304000},  // the three sizes
                                       {1005, 1}}));
    EXPECT_EQ(vorn::configfile::autosaveSource(), 0u) << "automatic saving off";
}

TEST_F(GlobalSettingsTest, EachChangeSendsItsEngineOption)
{
    GlobalSettingsDatabase_RegisterVornAPICallbacks();
    takeSentOptions();

    OptionsDatabase_SetBooleanOptionValue(settings(), kSteadyfillAutomatic, 0);
    EXPECT_EQ(takeSentOptions(), (Sent{{1, 80 << 20}}));
    OptionsDatabase_SetIntegerOptionValue(settings(), kSteadyfillMegabytes, 16);
    EXPECT_EQ(takeSentOptions(), (Sent{{1, 16 << 20}}));
    OptionsDatabase_SetBooleanOptionValue(settings(), kSteadyfillAutomatic, 1);
    EXPECT_EQ(takeSentOptions(), (Sent{{1, 0}}));

    OptionsDatabase_SetBooleanOptionValue(settings(), kDvdOverburn, 1);
    EXPECT_EQ(takeSentOptions(), (Sent{{5, 2304000}}));
    OptionsDatabase_SetIntegerOptionValue(settings(), kDvdMegabytes, 4700);
    EXPECT_EQ(takeSentOptions(), (Sent{{5, 4700 << 9}}));
    OptionsDatabase_SetBooleanOptionValue(settings(), kDvdOverburn, 0);
    EXPECT_EQ(takeSentOptions(), (Sent{{5, 0}}));

    OptionsDatabase_SetBooleanOptionValue(settings(), kCdOverburn, 1);
    EXPECT_EQ(takeSentOptions(), (Sent{{4, 369000}}));
    OptionsDatabase_SetBooleanOptionValue(settings(), kCdOverburnAbsolute, 0);
    EXPECT_EQ(takeSentOptions(), (Sent{{7, 6750}}));
    OptionsDatabase_SetIntegerOptionValue(settings(), kRelativeFrames, 9000);
    EXPECT_EQ(takeSentOptions(), (Sent{{7, 9000}}));
    OptionsDatabase_SetBooleanOptionValue(settings(), kCdOverburn, 0);
    EXPECT_EQ(takeSentOptions(), (Sent{{4, 0}}));

    OptionsDatabase_SetBooleanOptionValue(settings(), kShortLeadOut, 1);
    EXPECT_EQ(takeSentOptions(), (Sent{{1005, 1}}));
}

TEST_F(GlobalSettingsTest, SizesAndModeChangedWhileOverburningIsOffSendNothing)
{
    GlobalSettingsDatabase_RegisterVornAPICallbacks();
    takeSentOptions();
    OptionsDatabase_SetIntegerOptionValue(settings(), kRelativeFrames, 100);
    OptionsDatabase_SetIntegerOptionValue(settings(), kAbsoluteFrames, 200);
    OptionsDatabase_SetIntegerOptionValue(settings(), kDvdMegabytes, 300);
    OptionsDatabase_SetBooleanOptionValue(settings(), kCdOverburnAbsolute, 0);
    EXPECT_TRUE(takeSentOptions().empty());
    OptionsDatabase_SetBooleanOptionValue(settings(), kCdOverburn, 1);
    EXPECT_EQ(takeSentOptions(), (Sent{{7, 100}})) << "the sizes changed meanwhile are the ones sent";
}

TEST_F(GlobalSettingsTest, CacheDirectoryChangeSetsTmpdirAndAutosaveFollowsItsSettings)
{
    GlobalSettingsDatabase_RegisterVornAPICallbacks();
    OptionsDatabase_SetStringOptionValue(settings(), kCacheDirectory, "/var/tmp/vorn-cache");
    EXPECT_STREQ(g_getenv("TMPDIR"), "/var/tmp/vorn-cache");

    OptionsDatabase_SetBooleanOptionValue(settings(), kAutosave, 0);
    EXPECT_EQ(vorn::configfile::autosaveSource(), 0u);
    const fs::path file = vorn::test::homeDir() / ".vorn" / "config";
    fs::remove(file);
    OptionsDatabase_SetIntegerOptionValue(settings(), kAutosaveMinutes, 10);
    EXPECT_FALSE(fs::exists(file)) << "the interval alone does not start a disabled autosave";
    OptionsDatabase_SetBooleanOptionValue(settings(), kAutosave, 1);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_NE(vorn::configfile::autosaveSource(), 0u);
}

TEST(GlobalSettingsProxyDefaults, ComeFromHttpProxyWhenTheDatabaseIsMade)
{
    g_setenv("http_proxy", "http://bob:s3cret@proxy.example.org:3128/", TRUE);
    OptionsDatabase_InitDatabases();
    g_unsetenv("http_proxy");
    OptionsDatabase *settings = GlobalSettingsOptionsDatabase;
    EXPECT_EQ(OptionsDatabase_GetBooleanOptionValue(settings, kProxyUse), 1);
    EXPECT_EQ(text(kProxyHost), "proxy.example.org");
    EXPECT_EQ(OptionsDatabase_GetIntegerOptionValue(settings, kProxyPort), 3128);
    EXPECT_EQ(text(kProxyUser), "bob");
    EXPECT_EQ(text(kProxyPassword), "s3cret");

    OptionsDatabase_InitDatabases();
    EXPECT_EQ(OptionsDatabase_GetBooleanOptionValue(GlobalSettingsOptionsDatabase, kProxyUse), 0);
    EXPECT_EQ(text(kProxyHost), "");
    EXPECT_EQ(OptionsDatabase_GetIntegerOptionValue(GlobalSettingsOptionsDatabase, kProxyPort), 8080);
    OptionsDatabase_DestroyDatabases();
}

}  // namespace
