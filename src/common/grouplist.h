#pragma once

class Database;
class QComboBox;

// The village-group pick list: every time the user enters it (mouse, Tab, shortcut) it is refilled from
// 社组, "全部" first, each name once, and "全部" selected.
void RefillGroupList(QComboBox* list, Database& db);
void AttachGroupList(QComboBox* list, Database& db);
