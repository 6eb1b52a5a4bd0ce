#pragma once
// This platform's mail service: there is none, so every operation answers as an empty service
// that never connects would. No e-mail is ever created, no mailbox holds one, and attachments
// never open a file.

#include "app/mail/KZGMail.h"

class KZGMailWin32 : public KZGMail {
public:
    // The one service object of the process.
    static KZGMailWin32& GetInstance();

    void Init() override {}
    void PlatformHook() override {}
    int32_t SendAllEmails() override { return 0; }
    int32_t CreateEmail(int32_t /*addressType*/) override { return -1; }
    bool CheckMailbox(int32_t /*mailbox*/) override { return false; }
    void GetMailboxEmail(Ptr<KZGMailboxEmail>& out, int32_t /*mailbox*/, int32_t /*id*/) override { out = nullptr; }
    bool DeleteMailboxEmail(int32_t /*mailbox*/, int32_t /*id*/) override { return false; }
    void PlatformOperation() override {}
};

class KZGAuthoredEmailWin32 : public KZGAuthoredEmail {
public:
    explicit KZGAuthoredEmailWin32(int32_t addressType) : KZGAuthoredEmail(addressType) {}

    void SetSubject(const String& /*subject*/) override {}
    void SetText(const String& /*text*/) override {}
    bool AddRecipient(const Ptr<KZGContact>& /*contact*/) override { return false; }
    // The caller's handle is its own to drop; nothing here keeps it.
    bool AddResourceAttachment(const HandleBase& /*resource*/) override { return false; }
    bool AddFileAttachment(const String& /*path*/) override { return false; }
    bool PlatformOperation() override { return false; }
};

class KZGMailboxEmailWin32 : public KZGMailboxEmail {
public:
    String GetSubject() const override { return String(); }
    String GetText() const override { return String(); }
    int32_t GetNumAttachments() const override { return 0; }
    bool SaveAttachmentAs(int32_t /*index*/, const String& /*path*/) override { return false; }
};

class KZGContactWin32 : public KZGContact {
public:
    String GetName() const override { return String(); }
};
