// Linked into every test program of a ZARN_SEAM_EMPTYING build only: names each test to the seam
// survey, so that tests/seams/empty_each_seam.sh learns which tests read each seam. A suite's own
// set-up and tear-down are credited to "Suite.*", which runs the suite whole.
#include "foundation/SeamCatalog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SeamSurveyListener : public ::testing::EmptyTestEventListener {
    void OnTestSuiteStart(const ::testing::TestSuite& suite) override { Name(std::string(suite.name()) + ".*"); }
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        Name(std::string(test.test_suite_name()) + "." + test.name());
    }
    void OnTestEnd(const ::testing::TestInfo& test) override { Name(std::string(test.test_suite_name()) + ".*"); }
    void OnTestSuiteEnd(const ::testing::TestSuite&) override { Name("*"); }

    static void Name(const std::string& test) { SeamCatalog::SetSurveyTest(test.c_str()); }
};

const bool sListening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new SeamSurveyListener);
    return true;
}();

}  // namespace
