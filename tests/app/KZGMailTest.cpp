// The in-game mail model: contacts and authored e-mails held by the service under its numbers,
// lookups, deletion, and what the base classes answer before a platform says otherwise.
#include "app/mail/KZGMail.h"
#include "app/mail/KZGMailWin32.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/HandleObjectInfo.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Contacts and e-mails are made with new and handed to a mail service, which numbers them, finds
// them by number and deletes them. The test classes count their destructor calls in gDestroyed,
// which set-up puts back to zero, so a test can tell when the service lets an object go. TestMail
// stands on the base class to show its own behaviour; the last test asks the platform's service,
// which makes no e-mail and receives none.
int gDestroyed = 0;

class TestContact : public KZGContact {
public:
    ~TestContact() override { ++gDestroyed; }
    String GetName() const override { return String("Ann"); }
};

class TestEmail : public KZGAuthoredEmail {
public:
    TestEmail() : KZGAuthoredEmail(2) {}
    ~TestEmail() override { ++gDestroyed; }
    void SetSubject(const String&) override {}
    void SetText(const String&) override {}
    bool AddRecipient(const Ptr<KZGContact>&) override { return false; }
    bool AddResourceAttachment(const HandleBase&) override { return false; }
    bool AddFileAttachment(const String&) override { return false; }
    bool PlatformOperation() override { return false; }
};

class TestMail : public KZGMail {
public:
    int32_t SendAllEmails() override { return 0; }
    // The argument is not passed on: each TestEmail has address type 2, whatever was asked for.
    // The service takes over the new object and returns its number.
    int32_t CreateEmail(int32_t) override { return AddAuthoredEmail(new TestEmail()); }
    bool CheckMailbox(int32_t) override { return false; }
    void GetMailboxEmail(Ptr<KZGMailboxEmail>& out, int32_t, int32_t) override { out = nullptr; }
    bool DeleteMailboxEmail(int32_t, int32_t) override { return false; }
    void PlatformOperation() override {}

    int32_t NewContact() { return AddContact(new TestContact()); }
};

class Mail : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any contact is made, since a contact carries a property set and a handle to
        // it.
        Meta::InitializeIntrinsicTypes();
        gDestroyed = 0;
    }
    // Runs when the test's contacts are gone, so the entries their handles used are free to be
    // dropped.
    void TearDown() override { HandleObjectInfo::FreeUnreferencedEntries(); }
};

std::vector<int32_t> ContactIDs(const KZGMail& mail)
{
    Set<int32_t> ids;
    ids.insert(99);  // the answer replaces what was there
    mail.GetAllContactIDs(ids);
    // The set is sorted, so the numbers come out ascending whatever the order of creation.
    return std::vector<int32_t>(ids.begin(), ids.end());
}

TEST_F(Mail, ContactsAndAuthoredEmailsAreNumberedAndFoundByTheService)
{
    TestMail mail;
    EXPECT_TRUE(ContactIDs(mail).empty());
    EXPECT_EQ(mail.NewContact(), 1);
    EXPECT_EQ(mail.CreateEmail(2), 2) << "contacts and e-mails share the service's numbers";
    EXPECT_EQ(mail.NewContact(), 3);
    EXPECT_EQ(ContactIDs(mail), (std::vector<int32_t>{1, 3}));

    Ptr<KZGContact> contact = mail.GetContact(3);
    ASSERT_TRUE(contact);
    EXPECT_EQ(contact->miUniqueID, 3);
    EXPECT_STREQ(contact->GetName().c_str(), "Ann");
    EXPECT_FALSE(mail.GetContact(2)) << "an e-mail's number names no contact";
    EXPECT_FALSE(mail.GetContact(0));
    Ptr<KZGAuthoredEmail> email = mail.GetAuthoredEmail(2);
    ASSERT_TRUE(email);
    EXPECT_EQ(email->mAddressType, 2);
    EXPECT_TRUE(email->CanBeSent());
    EXPECT_FALSE(mail.GetAuthoredEmail(1));
}

TEST_F(Mail, DeletingAndClearingDeleteTheObjects)
{
    {
        TestMail mail;
        // The contact gets 1 and the e-mails 2 and 3. Deleting 2 brings the count to 1 and
        // clearing the contacts to 2; e-mail 3 and the contact made last go with the service,
        // which makes 4.
        mail.NewContact();
        mail.CreateEmail(0);
        mail.CreateEmail(0);
        EXPECT_FALSE(mail.DeleteAuthoredEmail(1)) << "a contact's number";
        EXPECT_FALSE(mail.DeleteAuthoredEmail(42));
        EXPECT_EQ(gDestroyed, 0) << "an unknown number changes nothing";
        EXPECT_TRUE(mail.GetAuthoredEmail(2));

        EXPECT_TRUE(mail.DeleteAuthoredEmail(2));
        EXPECT_EQ(gDestroyed, 1);
        EXPECT_FALSE(mail.GetAuthoredEmail(2));
        EXPECT_FALSE(mail.DeleteAuthoredEmail(2));

        mail.ClearContacts();
        EXPECT_EQ(gDestroyed, 2);
        EXPECT_TRUE(ContactIDs(mail).empty());
        mail.NewContact();
    }
    EXPECT_EQ(gDestroyed, 4) << "the service's destructor deletes what is left";
}

TEST_F(Mail, AContactsHandleRefersToItsOwnPropertySet)
{
    TestContact contact;
    // A contact keeps -1 until a service gives it a number.
    EXPECT_EQ(contact.miUniqueID, -1);
    EXPECT_EQ(contact.mhProperties.GetObject(), &contact.mProperties);
    // Written through the member and read back through the handle: both must reach the same set,
    // not a copy.
    contact.mProperties.SetKeyValue(Symbol("Address"), String("ann@example.org"));
    String address;
    EXPECT_TRUE(contact.mhProperties.GetObject()->GetKeyValue(Symbol("Address"), address));
    EXPECT_STREQ(address.c_str(), "ann@example.org");
}

TEST_F(Mail, TheBaseAnswersAsAServiceWithNothingToDo)
{
    EXPECT_EQ(KZGMail::Get(), &KZGMailWin32::GetInstance()) << "this platform's own service";
    TestMail mail;
    mail.Init();
    mail.PlatformHook();
    EXPECT_FALSE(mail.BeginSession());
    EXPECT_FALSE(mail.EndSession());
    EXPECT_EQ(mail.GetNumMailboxEmails(0, 0, false), 0);
    DCArray<int32_t> ids;
    // Put in beforehand to show that the call empties the array even when it has no numbers to
    // give.
    ids.AppendElement(5);
    EXPECT_EQ(mail.GetMailboxEmailIDs(ids, 0, 0, false), 0);
    EXPECT_EQ(ids.GetSize(), 0);
    EXPECT_EQ(mail.mPlatformFlags[0], 0);
    EXPECT_EQ(mail.mPlatformFlags[1], 0);

    KZGMail::SetPlatformMail(&mail);
    EXPECT_EQ(KZGMail::Get(), &mail);
    {
        // The second service replaces the first and withdraws itself when it is destroyed. The
        // answer then falls back to the platform's own service and not to the first one, though
        // that is still alive.
        TestMail other;
        KZGMail::SetPlatformMail(&other);
    }
    EXPECT_EQ(KZGMail::Get(), &KZGMailWin32::GetInstance()) << "a service that goes is no longer answered";
}

TEST_F(Mail, ThisPlatformsServiceIsEmptyAndNeverConnects)
{
    KZGMailWin32& mail = KZGMailWin32::GetInstance();
    EXPECT_FALSE(mail.BeginSession());
    EXPECT_FALSE(mail.EndSession());
    EXPECT_EQ(mail.SendAllEmails(), 0);
    EXPECT_EQ(mail.CreateEmail(0), -1);
    EXPECT_FALSE(mail.GetAuthoredEmail(-1)) << "no e-mail is made, so none is found";
    EXPECT_FALSE(mail.CheckMailbox(0));
    EXPECT_EQ(mail.GetNumMailboxEmails(0, -1, true), 0);
    DCArray<int32_t> ids;
    ids.AppendElement(7);
    EXPECT_EQ(mail.GetMailboxEmailIDs(ids, 0, -1, true), 0);
    EXPECT_EQ(ids.GetSize(), 0) << "no block is left to free";
    Ptr<KZGMailboxEmail> received = new KZGMailboxEmailWin32();
    // The call below sets the reference to null without deleting the e-mail, so the plain pointer
    // is kept to delete it afterwards.
    KZGMailboxEmail* made = received.Get();
    mail.GetMailboxEmail(received, 0, 1);
    EXPECT_FALSE(received);
    delete made;
    EXPECT_FALSE(mail.DeleteMailboxEmail(0, 1));

    KZGAuthoredEmailWin32 authored(0);
    // Each kind of addition is refused, yet CanBeSent stays true: it does not depend on having a
    // recipient.
    EXPECT_FALSE(authored.AddRecipient(Ptr<KZGContact>()));
    EXPECT_FALSE(authored.AddFileAttachment(String("/etc/passwd")));
    EXPECT_FALSE(authored.AddResourceAttachment(HandleBase()));
    EXPECT_TRUE(authored.CanBeSent());
    // An inbox e-mail made directly answers with empty texts and no attachments, and saving
    // attachment 0 fails.
    KZGMailboxEmailWin32 inbox;
    EXPECT_STREQ(inbox.GetSubject().c_str(), "");
    EXPECT_STREQ(inbox.GetText().c_str(), "");
    EXPECT_EQ(inbox.GetNumAttachments(), 0);
    EXPECT_FALSE(inbox.SaveAttachmentAs(0, String("out.bin")));
    KZGContactWin32 contact;
    EXPECT_STREQ(contact.GetName().c_str(), "");
}

} // namespace
