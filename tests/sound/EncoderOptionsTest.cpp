// The encoder's command line: each option's effect, default and message, the entry's own stops,
// and output names made from tags.
#include "EncoderTestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace enctest;

namespace {

// A case passes only if the status, the predicate and the complete error text all agree; one extra
// warning is enough to fail it.
struct OptionCase {
    const char* name;
    // Without the program's name, which the loop puts in front.
    std::vector<std::string> args;
    std::function<bool(const EncoderOptions&)> holds;
    std::string messages;  // all of standard error
    int status;            // kEncoderGoOn when the entry goes on to encode
};

} // namespace

TEST(EncoderOptionsTest, EachOptionSetsItsFieldOrWarns)
{
    // For cases where only the message or the status matters.
    const auto any = [](const EncoderOptions&) { return true; };
    // Values that can't be read leave the default in place, so those cases check for the default
    // as well as the warning. Quality is divided by ten and capped: "4" gives 0.4, and "12" would
    // give 1.2 but ends at 1.0. In the -A case the empty input list proves that "x" was consumed
    // as the option's value and not taken for a file.
    const OptionCase cases[] = {
        {"defaults", {"in.wav"},
         [](const EncoderOptions& o) {
             return o.mQuality == 0.3f && !o.mbQualitySet && o.mNominalBitrate == -1 && !o.mbRaw &&
                    o.mRawBits == 16 && o.mRawRate == 44100 && o.mRawChannels == 2 && o.mResampleRate == 0 &&
                    o.mSerial == 0 && o.mNameRemove == "/\\:<>|" && o.mInputs == std::vector<std::string>{"in.wav"};
         },
         "", kEncoderGoOn},
        {"quality is a tenth", {"-q", "4"}, [](const EncoderOptions& o) { return o.mQuality == 0.4f && o.mbQualitySet; },
         "", kEncoderGoOn},
        {"quality above 10 is capped", {"--quality", "12"}, [](const EncoderOptions& o) { return o.mQuality == 1.0f; },
         "WARNING: quality setting too high, setting to maximum quality.\n", kEncoderGoOn},
        {"quality that is no number", {"-q", "loud"},
         [](const EncoderOptions& o) { return o.mQuality == 0.3f && !o.mbQualitySet; },
         "Quality option \"loud\" not recognised, ignoring\n", kEncoderGoOn},
        {"a resample rate in kHz stays", {"--resample", "44"},
         [](const EncoderOptions& o) { return o.mResampleRate == 44; },
         "Warning: Resample rate specified as 44 Hz. Did you mean 44000 Hz?\n", kEncoderGoOn},
        {"a resample rate that is no number", {"--resample", "fast"},
         [](const EncoderOptions& o) { return o.mResampleRate == 0; },
         "WARNING: Couldn't read resampling frequency \"fast\"\n", kEncoderGoOn},
        {"raw bits switch raw on", {"-B", "24"}, [](const EncoderOptions& o) { return o.mbRaw && o.mRawBits == 24; },
         "WARNING: Raw bits/sample specified for non-raw data. Assuming input is raw.\n", kEncoderGoOn},
        {"raw channels that are no number", {"-r", "-C", "many"},
         [](const EncoderOptions& o) { return o.mbRaw && o.mRawChannels == 2; },
         "WARNING: Invalid channel count specified, assuming 2.\n", kEncoderGoOn},
        {"raw rate", {"-R", "8000"}, [](const EncoderOptions& o) { return o.mbRaw && o.mRawRate == 8000; },
         "WARNING: Raw sample rate specified for non-raw data. Assuming input is raw.\n", kEncoderGoOn},
        {"raw endianness", {"-r", "--raw-endianness", "1"},
         [](const EncoderOptions& o) { return o.mRawEndianness == 1; }, "", kEncoderGoOn},
        {"raw endianness that is no number", {"-r", "--raw-endianness", "big"},
         [](const EncoderOptions& o) { return o.mRawEndianness == 0; },
         "WARNING: Couldn't read endianness argument \"big\"\n", kEncoderGoOn},
        {"-A is taken and ignored; the serial", {"-A", "x", "-s", "77"},
         [](const EncoderOptions& o) { return o.mSerial == 77 && o.mInputs.empty(); }, "", kEncoderGoOn},
        {"an unknown short option", {"-Z", "in.wav"},
         [](const EncoderOptions& o) { return o.mInputs.size() == 1; },
         "WARNING: Unknown option specified, ignoring->\n", kEncoderGoOn},
        {"an unknown long option", {"--louder"}, any, "WARNING: Unknown option specified, ignoring->\n", kEncoderGoOn},
        {"a bitrate that is no number", {"-b", "fast", "-M", "200"},
         [](const EncoderOptions& o) { return o.mNominalBitrate == -1 && o.mMaxBitrate == 200; },
         "Warning: nominal bitrate \"fast\" not recognised\n", kEncoderGoOn},
        {"a comment without =", {"-c", "nothing", "-c", "mood=calm"},
         [](const EncoderOptions& o) { return o.mComments == std::vector<std::string>{"mood=calm"}; },
         "Warning: Illegal comment used (\"nothing\"), ignoring.\n", kEncoderGoOn},
        {"an advanced option without a value", {"--advanced-encode-option", "lowpass_frequency",
                                                "--advanced-encode-option", "impulse_noisetune=-5"},
         [](const EncoderOptions& o) {
             // The text is split at "=" into name and value. The first option has no "=", so it is
             // warned about and not stored, which leaves a single entry.
             return o.mAdvanced.size() == 1 && o.mAdvanced[0].first == "impulse_noisetune" &&
                    o.mAdvanced[0].second == "-5";
         },
         "No value for advanced encoder option found\n", kEncoderGoOn},
        {"a second output", {"-o", "a.ogg", "-o", "b.ogg"},
         [](const EncoderOptions& o) { return o.mOutputName == "b.ogg"; },
         "WARNING: Multiple output files specified, suggest using -n\n", kEncoderGoOn},
        {"a second name format", {"-n", "%t", "--names", "%a"},
         [](const EncoderOptions& o) { return o.mNameFormat == "%a"; },
         "WARNING: Multiple name formats specified, using final\n", kEncoderGoOn},
        {"tags after the inputs", {"a.wav", "-t", "One", "b.wav", "-t", "Two", "--downmix", "--managed"},
         [](const EncoderOptions& o) {
             // Options may follow or stand between inputs; both lists still keep the order of the
             // command line, which matters because titles are matched to inputs by position.
             return o.mInputs == std::vector<std::string>{"a.wav", "b.wav"} &&
                    o.mTitles == std::vector<std::string>{"One", "Two"} && o.mbDownmix && o.mbManaged;
         },
         "", kEncoderGoOn},
        {"help stops with 0", {"-h", "in.wav"}, any, "", 0},
        {"version stops with 0", {"--version"}, any, "", 0},
    };
    // The cases run one after another in one process: the parser starts afresh each time.
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedLog log;
        // Fresh for each case, so a field set by one can't satisfy the next.
        EncoderOptions options;
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "talvik");
        std::vector<const char*> argv;
        // The pointers refer to the strings in args, so args must not change once this loop has
        // begun; the program's name is inserted before it for that reason.
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        EXPECT_EQ(ParseEncoderOptions(int(argv.size()), argv.data(), options, log.Log()), c.status);
        EXPECT_TRUE(c.holds(options));
        // Compared whole, unlike the searches in the input tests.
        EXPECT_EQ(log.Err(), c.messages);
    }
}

// Both options succeed with status 0 and write to standard output, so the text can be piped.
TEST(EncoderOptionsTest, HelpAndVersionPrintToStandardOutput)
{
    CapturedLog version;
    EXPECT_EQ(RunTalvik({"-v"}, version), 0);
    EXPECT_EQ(version.Out(), "Talvik v1.0 (libvorbis 1.0)\n");
    CapturedLog help;
    EXPECT_EQ(RunTalvik({"--help"}, help), 0);
    EXPECT_NE(help.Out().find("Usage: talvik"), std::string::npos);
    // Not even the banner goes to standard error when help is requested.
    EXPECT_EQ(help.Err(), "");
}

TEST(EncoderOptionsTest, TheEntryRefusesMissingOrConflictingInputsWithStatusOne)
{
    // The named inputs are never created. Each refusal must be the last thing logged, so it has to
    // come before any attempt to open them.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"-q", "5"}, "ERROR: No input files specified. Use -h for help.\n"},
        {{"-o", "out.ogg", "a.wav", "b.wav"},
         "ERROR: Multiple input files with specified output filename: suggest using -n\n"},
        {{"a.wav", "-"}, "ERROR: Multiple files specified when using stdin\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        CapturedLog log;
        EXPECT_EQ(RunTalvik(c.args, log), 1);
        const std::string err = log.Err();
        // Compares the end of the log only, as the banner may come before the message. The min
        // keeps the start position from wrapping below zero when the log is shorter than the
        // message: with 10 characters logged it becomes 10 - 10 = 0, and the comparison simply
        // fails.
        EXPECT_EQ(err.substr(err.size() - std::min(err.size(), std::strlen(c.message))), c.message);
    }
    CapturedLog log;
    RunTalvik({}, log);
    // A position of 0 from rfind means that the log starts with this text.
    EXPECT_EQ(log.Err().rfind("Talvik v1.0 (libvorbis 1.0)\n", 0), 0u) << "the banner comes first";
}

TEST(EncoderOptionsTest, NameFormatsSubstituteTagsAndCleanTheirValues)
{
    // Replacements pair by position with the default removal set, which begins with slash,
    // backslash and colon. With "_-" a slash becomes "_" and a backslash "-", while the colon,
    // third in the set, has no partner and is dropped. Only tag values are cleaned, so the slash
    // in the format itself still separates folders. An empty tag prints as "(none)", and an
    // unknown escape vanishes together with its letter.
    const struct {
        const char* format;
        const char* replace;
        const char* expected;
        const char* message;
    } cases[] = {
        {"%a/%t.ogg", "", "ACDC/BackIn.ogg", ""},
        {"%a/%t.ogg", "_-", "AC_DC/BackIn.ogg", ""},  // ':' has no replacement and goes
        {"%l %g %q%d", "", "(none) Rock 1980", "WARNING: Ignoring illegal escape character 'q' in name format\n"},
        {"100%% %n", "", "100% 7", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        CapturedLog log;
        EncoderOptions options;
        options.mNameFormat = c.format;
        options.mNameReplace = c.replace;
        // The values are passed in the order artist, title, album, track number, date, genre,
        // which the format reaches as %a, %t, %l, %n, %d and %g.
        EXPECT_EQ(FormatEncoderName(options, "AC/DC", "Back:In", "", "7", "1980", "Rock", log.Log()), c.expected);
        EXPECT_EQ(log.Err(), c.message);
    }
    EncoderOptions options;
    options.mNameFormat = std::string(5000, 'x');
    CapturedLog log;
    // A name longer than the limit is cut to 4096 characters, not refused.
    EXPECT_EQ(FormatEncoderName(options, "", "", "", "", "", "", log.Log()).size(), 4096u);
}
