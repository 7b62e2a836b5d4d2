#pragma once

// Registers "书刊类别设置" (13), "数据字典维护" (51), "出版单位设置" (12) and "借阅规章制度" (23).
void RegisterClassificationWindows();
