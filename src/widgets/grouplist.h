#pragma once

#include <QString>

class Database;
class QComboBox;

// The village-group pick list: every time the user enters it (a mouse press, Tab, a shortcut) it is refilled from
// 社组, "全部" first, each name once, and "全部" selected.
void RefillGroupList(QComboBox* list, Database& db);
void AttachGroupList(QComboBox* list, Database& db);
// The group the box shows; empty for "全部" or none.
QString ChosenGroup(const QComboBox* list);
// Makes the box such a pick list: until the user first enters it, it offers "全部" and the numbers 1 to
// 19, with "全部" shown.
void MakeGroupList(QComboBox* list, Database& db);
