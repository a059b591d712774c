// A small dialog of the tests' own that uses every kind of control the toolkit builds, with a
// routing table that counts what reaches it.
#pragma once

#include <map>
#include <utility>

#include "res/dialog_template.h"
#include "ui/dialog.h"
#include "ui/routing.h"

enum TestIds {
    kRadioA = 3001,
    kRadioB = 3002,
    kCombo = 3003,
    kEdit = 3004,
    kSingleList = 3005,
    kMultiList = 3006,
    kPush = 3007,
    kDisabledPush = 3008,
    kUnroutedPush = 3009,
    kLabel = 3010,
    kRadioOther = 3011,
};

const res::DialogTemplate& TestTemplate();

class TestDlg : public CDialog {
public:
    explicit TestDlg(CWnd* parent = nullptr) : CDialog(TestTemplate(), parent) {}

    CListBox m_single;
    CListBox m_multi;
    int m_radio = 0;
    std::map<std::pair<UINT, int>, int> routed;  // (notification, id) -> times

    int Routed(UINT notification, int id) const {
        const auto found = routed.find({notification, id});
        return found == routed.end() ? 0 : found->second;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, kSingleList, m_single);
        DDX_Control(pDX, kMultiList, m_multi);
        DDX_Radio(pDX, kRadioA, m_radio);
    }
    BOOL OnCmdMsg(UINT notification, int id) override {
        m_last = {notification, id};
        return ui::RouteCommand(this, kRoutes, notification, id) ? TRUE : FALSE;
    }

private:
    void Count() { ++routed[m_last]; }

    std::pair<UINT, int> m_last;
    static const ui::RouteTable<TestDlg> kRoutes;
};
