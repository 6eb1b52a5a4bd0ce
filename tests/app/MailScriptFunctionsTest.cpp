// The mail script functions: this platform's answers, the name tables matched without regard to
// case and the fallbacks for unknown names and identifiers, checked against this platform's service and against a service of the test's own that records its calls.
#include "EngineScriptFixture.h"

#include "app/mail/KZGMailWin32.h"
#include "meta/MetaIntrinsicTypes.h"

#include <string>
#include <vector>

namespace {

// One service call as RecordingMail saw it, after the script's names were turned into numbers. The
// name test lists the expected call beside each chunk and compares the two field by field, so a
// recorder with no value for a field must fill it the way the expected rows do, with 0 or false.
struct Call {
    std::string what;
    int32_t mailbox, filter;
    bool flag;
};

// Takes each attachment and recipient without looking at it, so 'notes.txt' need not exist, and a
// false from MailAddEmailRecipient has to come from the script function's own contact lookup.
class RecordingEmail : public KZGAuthoredEmailWin32 {
public:
    explicit RecordingEmail(int32_t type) : KZGAuthoredEmailWin32(type) {}
    bool AddFileAttachment(const String& path) override
    {
        mPath = path.c_str();
        return true;
    }
    bool AddRecipient(const Ptr<KZGContact>&) override { return true; }
    std::string mPath;
};

class RecordingMail : public KZGMailWin32 {
public:
    // Each email made through this service is a RecordingEmail, which the downcast in the last
    // test relies on.
    int32_t CreateEmail(int32_t type) override { return AddAuthoredEmail(new RecordingEmail(type)); }
    int32_t GetNumMailboxEmails(int32_t mailbox, int32_t filter, bool flag) override
    {
        mCalls.push_back({"count", mailbox, filter, flag});
        return 2;
    }
    int32_t GetMailboxEmailIDs(DCArray<int32_t>& out, int32_t mailbox, int32_t filter, bool flag) override
    {
        mCalls.push_back({"ids", mailbox, filter, flag});
        out.ClearElements();
        out.AppendElement(40);
        out.AppendElement(41);
        return 5;  // more than it filled: only what is there is listed
    }
    // The email's identifier is left out of the record, so the row that deletes email 4 checks
    // just the mailbox, and filter and flag are fillers.
    bool DeleteMailboxEmail(int32_t mailbox, int32_t) override
    {
        mCalls.push_back({"delete", mailbox, 0, false});
        return true;
    }
    int32_t NewContact(int32_t kind)
    {
        auto* contact = new KZGContactWin32();
        contact->mAddressKind = kind;
        return AddContact(contact);
    }
    std::vector<Call> mCalls;
};

class MailScriptFunctionsTest : public EngineScriptFixture {
protected:
    // The installed service is a local of the test body and is already destroyed here, also when
    // an ASSERT left the body early. The pointer has to be cleared before the base class tears the
    // engine down.
    void TearDown() override
    {
        KZGMail::SetPlatformMail(nullptr);
        EngineScriptFixture::TearDown();
    }
};

TEST_F(MailScriptFunctionsTest, ThisPlatformAnswersAsAnEmptyService)
{
    // select('#', ...) counts returned values, which tells returning nothing from returning nil. A
    // listed email type this service declines gives -1, while an unlisted or missing one gives
    // nil. The brackets make an empty name visible, and joining a nil would raise a script error.
    const struct {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"return select('#', MailInit())", "0"},
        {"return MailBeginSession(), MailEndSession(), MailSendAllEmails()", "false,false,0"},
        {"return table.getn(MailGetAllContactIDs())", "0"},
        {"return '[' .. MailGetContactName(1) .. ']'", "[]"},
        {"return MailGetContactProps(1), MailGetContactAddressType(1)", "nil,nil"},
        {"return MailCreateEmail('public_email'), MailCreateEmail('CONSOLE_APP'), MailCreateEmail('fax')",
         "-1,-1,nil"},
        {"return MailCreateEmail(0), MailCreateEmail()", "nil,nil"},
        {"return MailSetEmailSubject(-1, 'Hi'), MailSetEmailText(-1, 'x'), MailAddEmailRecipient(-1, 1)",
         "false,false,false"},
        {"return MailAddEmailFileAttachment(-1, '/etc/passwd'), MailCanBeSent(-1)", "false,false"},
        {"return select('#', MailCheckMailboxEmail('INBOX'))", "0"},
        {"return MailGetNumMailboxEmails('inbox'), MailGetNumMailboxEmails('attic')", "0,0"},
        {"return table.getn(MailGetMailboxEmailIDs('Inbox')), MailGetMailboxEmailIDs('attic')", "0,nil"},
        {"return type(MailGetMailboxEmailIDs('OUTBOX', 'Public_Email', false))", "table"},
        {"return MailGetMailboxEmailSubject('inbox', 1) .. '|' .. MailGetMailboxEmailText('attic', 1)", "|"},
        {"return MailGetMailboxEmailNumAttachments('inbox', 1), MailGetMailboxEmailNumAttachments('attic', 1)",
         "0,0"},
        {"return MailSaveMailboxEmailAttachmentAs('inbox', 1, 0, 'out.bin'), MailDeleteMailboxEmail('inbox', 1)",
         "false,false"},
        {"return MailSaveMailboxEmailAttachmentAs('attic', 1, 0, 'x'), MailDeleteMailboxEmail({}, 1)",
         "false,false"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.chunk), c.expected) << c.chunk;
    // Wrong arguments, such as a table for a mailbox or no email type, must end in a fallback
    // value and not in a script error.
    EXPECT_FALSE(console.Contains("ScriptError"));
}

TEST_F(MailScriptFunctionsTest, NamesReachTheServiceAsNumbers)
{
    RecordingMail mail;
    KZGMail::SetPlatformMail(&mail);
    // Inbox is 0 and outbox 1; the filters public_email, console_email and console_app are 0, 1
    // and 2, and an unknown or absent filter is -1. The flag is true when left out, but an
    // explicit nil counts as given and reads as false. With a fourth argument the filter and flag
    // are both ignored, so 'public_email', false, 'more' arrives as -1, true.
    const struct {
        const char* chunk;
        Call call;
    } cases[] = {
        {"MailGetNumMailboxEmails('INBOX')", {"count", 0, -1, true}},
        {"MailGetNumMailboxEmails('outbox', 'Console_Email')", {"count", 1, 1, true}},
        {"MailGetNumMailboxEmails('outbox', 'pigeon')", {"count", 1, -1, true}},
        {"MailGetNumMailboxEmails('inbox', 'console_app', false)", {"count", 0, 2, false}},
        {"MailGetNumMailboxEmails('inbox', 'public_email', false, 'more')", {"count", 0, -1, true}},
        {"MailGetMailboxEmailIDs('Outbox', 'PUBLIC_EMAIL', nil)", {"ids", 1, 0, false}},
        {"MailDeleteMailboxEmail('inbox', 4)", {"delete", 0, 0, false}},
    };
    for (const auto& c : cases) {
        mail.mCalls.clear();
        Run(c.chunk);
        // Exactly one call per chunk, checked fatally because the next line indexes the first
        // record.
        ASSERT_EQ(mail.mCalls.size(), 1u) << c.chunk;
        const Call& got = mail.mCalls[0];
        EXPECT_EQ(got.what, c.call.what) << c.chunk;
        EXPECT_EQ(got.mailbox, c.call.mailbox) << c.chunk;
        EXPECT_EQ(got.filter, c.call.filter) << c.chunk;
        EXPECT_EQ(got.flag, c.call.flag) << c.chunk;
    }
    mail.mCalls.clear();
    EXPECT_EQ(Run("return MailGetNumMailboxEmails('attic'), MailGetMailboxEmailIDs('attic'), "
                  "MailDeleteMailboxEmail('attic', 1)"),
              "0,nil,false");
    EXPECT_TRUE(mail.mCalls.empty()) << "an unlisted mailbox never reaches the service";
    // The service claims 5 identifiers but fills in 2, so the table must have length 2.
    EXPECT_EQ(Run("local t = MailGetMailboxEmailIDs('inbox'); return table.getn(t), t[1], t[2]"), "2,40,41");
}

TEST_F(MailScriptFunctionsTest, ContactsAndAuthoredEmailsAreFoundByIdentifier)
{
    RecordingMail mail;
    KZGMail::SetPlatformMail(&mail);
    const int32_t publicContact = mail.NewContact(0);
    const int32_t consoleContact = mail.NewContact(1);
    // Kind 2 has no name in the script's table, so its address type comes back as nil, where 0
    // gives public and 1 gives console.
    const int32_t oddContact = mail.NewContact(2);
    mail.GetContact(publicContact)->mProperties.SetKeyValue(Symbol("Address"), String("ann@example.org"));
    const std::string ids = std::to_string(publicContact) + "," + std::to_string(consoleContact) + "," +
                            std::to_string(oddContact);
    EXPECT_EQ(Run("local t = MailGetAllContactIDs(); return t[1], t[2], t[3]"), ids);
    // The added 0.7 checks that a fractional identifier is cut, not rounded: 1.7 must still find
    // contact 1, where rounding would look up 2.
    const std::string chunk = "return MailGetContactAddressType(" + std::to_string(publicContact) +
                              "), MailGetContactAddressType(" + std::to_string(consoleContact + 0.7) +
                              "), MailGetContactAddressType(" + std::to_string(oddContact) + ")";
    EXPECT_EQ(Run(chunk), "public,console,nil");
    EXPECT_EQ(Run("return MailGetContactProps(" + std::to_string(publicContact) + ")['Address']"), "ann@example.org");

    // The fourth result is false because no contact has identifier 999. MailCanBeSent is evaluated
    // before the recipient is added and already answers true.
    EXPECT_EQ(Run("local id = MailCreateEmail('public_email'); return MailSetEmailSubject(id, 'Hi'), "
                  "MailCanBeSent(id), MailAddEmailRecipient(id, " + std::to_string(publicContact) +
                  "), MailAddEmailRecipient(id, 999), MailAddEmailFileAttachment(id, 'notes.txt')"),
              "true,true,true,false,true");
    // The identifier stayed in a Lua local, so the email is searched for among the low
    // identifiers. The count of 1 also proves that the path check inside the loop ran.
    int found = 0;
    for (int32_t id = 0; id < 10; ++id)
        if (const Ptr<KZGAuthoredEmail> email = mail.GetAuthoredEmail(id)) {
            EXPECT_EQ(static_cast<RecordingEmail*>(email.Get())->mPath, "notes.txt");
            ++found;
        }
    EXPECT_EQ(found, 1);
}

}  // namespace
