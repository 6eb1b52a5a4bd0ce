#pragma once
// The in-game mail model: the mail service with the player's contacts and the e-mails the player
// writes (both owned by the service and numbered by it), and the e-mails received. A platform
// supplies subclasses that talk to a real service; the scripts reach the one service object
// through KZGMail::Get: the service registered last, else this platform's own (KZGMailWin32).

#include "foundation/DCArray.h"
#include "foundation/Map.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "resources/HandleBase.h"
#include "resources/PropertySet.h"
#include "resources/UID.h"

// A contact, with its details in a property set of its own that the handle refers to.
class KZGContact : public UID::Owner {
public:
    KZGContact();
    ~KZGContact() override;
    KZGContact(const KZGContact&) = delete;
    KZGContact& operator=(const KZGContact&) = delete;

    virtual String GetName() const = 0;

    Handle<PropertySet> mhProperties;
    PropertySet mProperties;
    // 0 a public address, 1 a console one.
    int32_t mAddressKind = 0;
};

// An e-mail the player writes.
class KZGAuthoredEmail : public UID::Owner {
public:
    explicit KZGAuthoredEmail(int32_t addressType) : mAddressType(addressType) {}
    KZGAuthoredEmail(const KZGAuthoredEmail&) = delete;
    KZGAuthoredEmail& operator=(const KZGAuthoredEmail&) = delete;

    virtual void SetSubject(const String& subject) = 0;
    virtual void SetText(const String& text) = 0;
    virtual bool AddRecipient(const Ptr<KZGContact>& contact) = 0;
    virtual bool AddResourceAttachment(const HandleBase& resource) = 0;
    virtual bool AddFileAttachment(const String& path) = 0;
    virtual bool CanBeSent() const { return true; }
    virtual bool PlatformOperation() = 0;

    int32_t mAddressType;
};

// An e-mail received, owned by the platform.
class KZGMailboxEmail : public UID::Owner {
public:
    KZGMailboxEmail() = default;
    KZGMailboxEmail(const KZGMailboxEmail&) = delete;
    KZGMailboxEmail& operator=(const KZGMailboxEmail&) = delete;

    virtual String GetSubject() const = 0;
    virtual String GetText() const = 0;
    virtual int32_t GetNumAttachments() const = 0;
    virtual bool SaveAttachmentAs(int32_t index, const String& path) = 0;
};

class KZGMail : public UID::Generator {
public:
    // The registered mail service, else this platform's; never null.
    static KZGMail* Get();
    // Makes another service the one answered (null gives this platform's back).
    static void SetPlatformMail(KZGMail* mail);

    KZGMail() = default;
    KZGMail(const KZGMail&) = delete;
    KZGMail& operator=(const KZGMail&) = delete;
    ~KZGMail() override;

    virtual void Init() {}
    virtual void PlatformHook() {}
    virtual bool BeginSession() { return false; }
    virtual bool EndSession() { return false; }
    virtual int32_t SendAllEmails() = 0;
    // The new e-mail's identifier, or -1.
    virtual int32_t CreateEmail(int32_t addressType) = 0;
    virtual bool CheckMailbox(int32_t mailbox) = 0;
    virtual int32_t GetNumMailboxEmails(int32_t /*mailbox*/, int32_t /*addressTypeFilter*/, bool /*flag*/)
    {
        return 0;
    }
    // Fills out with the identifiers and returns their count.
    virtual int32_t GetMailboxEmailIDs(DCArray<int32_t>& out, int32_t /*mailbox*/, int32_t /*addressTypeFilter*/,
                                       bool /*flag*/)
    {
        out.ClearElements();
        return 0;
    }
    virtual void GetMailboxEmail(Ptr<KZGMailboxEmail>& out, int32_t mailbox, int32_t id) = 0;
    virtual bool DeleteMailboxEmail(int32_t mailbox, int32_t id) = 0;
    virtual void PlatformOperation() = 0;

    // Null when no object has the identifier.
    Ptr<KZGContact> GetContact(int32_t id) const;
    Ptr<KZGAuthoredEmail> GetAuthoredEmail(int32_t id) const;
    void GetAllContactIDs(Set<int32_t>& out) const;
    // False when no e-mail has the identifier.
    bool DeleteAuthoredEmail(int32_t id);
    void ClearContacts();
    void ClearAuthoredEmails();

    uint8_t mPlatformFlags[2] = {};

protected:
    // Takes ownership and gives the object the service's next identifier, which it returns.
    int32_t AddContact(KZGContact* contact);
    int32_t AddAuthoredEmail(KZGAuthoredEmail* email);

    Map<int32_t, Ptr<KZGContact>> mContacts;
    Map<int32_t, Ptr<KZGAuthoredEmail>> mAuthoredEmails;
};
