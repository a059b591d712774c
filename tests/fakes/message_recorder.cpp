/*
 * Records message boxes in place of showing them. The replacement presenter calls Record, which
 * captures the lists and window captions before returning, so the snapshot shows the state the box
 * would have interrupted.
 */
#include "tests/fakes/message_recorder.h"

#include "res/resource.h"
#include "tests/ui_driver/dialog_driver.h"
#include "ui/dialog.h"

namespace {

const int kWatchedLists[] = {IDC_PDC_DIRS, IDC_PDC_FILES, IDC_PC_DIRS, IDC_PC_FILES};

}  // namespace

std::vector<std::string> ListItems(const CDialog& dialog, int list_id) {
    return driver::ItemTexts(dialog, list_id);
}

const std::vector<std::string>& MessageRecorder::Message::Items(int list_id) const {
    // Static because a reference is returned. A list that was absent therefore reads the same as
    // an empty one.
    static const std::vector<std::string> kNone;
    const auto found = lists.find(list_id);
    return found == lists.end() ? kNone : found->second;
}

MessageRecorder::MessageRecorder(CDialog* dialog)
    : m_dialog(dialog), m_replacement([this](const std::string& text, UINT type, UINT) {
          return Record(text, type);
      }) {}

int MessageRecorder::Record(const std::string& text, UINT type) {
    Message message{
        text, type, {}, driver::ShownWindowCaptions(m_dialog ? m_dialog->GetSafeHwnd() : nullptr)};
    if (m_dialog) {
        for (int id : kWatchedLists) {
            // A control the dialog lacks gets no entry.
            if (m_dialog->GetDlgItem(id)) message.lists[id] = ListItems(*m_dialog, id);
        }
    }
    m_messages.push_back(std::move(message));
    return IDOK;
}

std::vector<std::string> MessageRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const Message& message : m_messages) texts.push_back(message.text);
    return texts;
}
