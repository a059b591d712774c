// MessageRecorder: replaces the AfxMessageBox presenter for its lifetime. Each message box
// is recorded with its text and style, together with the items of the four lists
// (IDC_PDC_DIRS, IDC_PDC_FILES, IDC_PC_DIRS, IDC_PC_FILES) at the moment the box appears,
// so that "the message comes before the list changes" can be checked, and with the captions of
// the other windows that showed then (a progress window the box would have stood over). No box
// is shown; the call returns IDOK at once.
//
//   CCaddisDlg dlg; ... dlg.Create();
//   MessageRecorder messages(&dlg);
//   ... click ...
//   ASSERT_EQ(messages.Texts(), (std::vector<std::string>{"Request Fail (Req_Dir)"}));
//   EXPECT_EQ(messages.At(0).Items(IDC_PDC_FILES), (std::vector<std::string>{"OLD.DAT"}));
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/platform.h"

class CDialog;

class MessageRecorder {
public:
    struct Message {
        std::string text;
        UINT type;
        std::map<int, std::vector<std::string>> lists;  // by control id; absent lists missing
        std::vector<std::string> windows;  // the captions of the windows besides the dialog
        const std::vector<std::string>& Items(int list_id) const;
    };

    // dialog: whose lists are snapshot; nullptr snapshots none.
    explicit MessageRecorder(CDialog* dialog = nullptr);
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    void Watch(CDialog* dialog) { m_dialog = dialog; }
    const std::vector<Message>& Messages() const { return m_messages; }
    const Message& At(std::size_t index) const { return m_messages.at(index); }
    std::vector<std::string> Texts() const;
    void Clear() { m_messages.clear(); }

private:
    int Record(const std::string& text, UINT type);

    CDialog* m_dialog;
    std::vector<Message> m_messages;
    ui::ReplaceMessagePresenter m_replacement;
};

// The items of a list box of dialog, top first.
std::vector<std::string> ListItems(const CDialog& dialog, int list_id);
