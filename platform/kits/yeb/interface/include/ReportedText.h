#pragma once
// YReportedText: a view that draws text of its own (not through a kit text
// view) takes this as a second base, so that the display control tool's
// "views" and "text" commands read what it shows.

#include <string>

class YReportedText {
public:
    virtual ~YReportedText() = default;
    // The text as a person reads it on the view.
    virtual std::string ReportedText() const = 0;
    // A value beside it (an editor's selection as "start,end"); none by default.
    virtual std::string ReportedValue() const { return std::string(); }
};
