#pragma once

class Database;
class QComboBox;

// The village-group pick list: every time the user enters it (a mouse press, Tab, a shortcut) it is refilled from
// 社组, "全部" first, each name once, and "全部" selected.
void RefillGroupList(QComboBox* list, Database& db);
void AttachGroupList(QComboBox* list, Database& db);
// Makes the box such a pick list: until the user first enters it, it offers "全部" and the numbers 1 to
// 19, with "全部" shown.
void MakeGroupList(QComboBox* list, Database& db);
