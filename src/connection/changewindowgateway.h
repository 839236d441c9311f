#pragma once

// How the connection window reaches the change window without knowing it: the application
// wires the real window in, tests wire in a double.
class ChangeWindowGateway {
public:
    virtual ~ChangeWindowGateway() = default;
    // Lists the database's user tables in the change window, creating the window (and running
    // its load step) the first time.
    virtual void fillTableList() = 0;
    virtual int tableCount() const = 0;
    // The table list's click action: the selected table's fields and the first field's preview.
    virtual void tableListClick() = 0;
    virtual void showWindow() = 0;
};
