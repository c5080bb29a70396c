#pragma once
// The base of list rows (group rows, installed-package records, archive
// items shown in lists): a selected flag.

namespace installer {

class ListItem {
public:
    virtual ~ListItem();
    bool selected = false;
};

}   // namespace installer
