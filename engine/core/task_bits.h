/*
 * Gives each analysis a bit of its own, so one int can hold a choice of several: join them with |
 * and test them with &. For example, 0x8 | 0x10 = 0x18 selects kTaskEM and kTaskLinkage.
 */
#pragma once
// The analyses of the run-settings bit mask TaskNumber.
inline constexpr int kTaskStandardDiversity = 0x1;
inline constexpr int kTaskMolecularDiversity = 0x2;
inline constexpr int kTaskMismatch = 0x4;
inline constexpr int kTaskEM = 0x8;
inline constexpr int kTaskLinkage = 0x10;
inline constexpr int kTaskHardyWeinberg = 0x20;
inline constexpr int kTaskTajima = 0x40;
inline constexpr int kTaskEwensWatterson = 0x80;
inline constexpr int kTaskChakraborty = 0x100;
inline constexpr int kTaskAmova = 0x200;
inline constexpr int kTaskPairwiseFst = 0x400;
inline constexpr int kTaskDistanceMatrix = 0x800;
inline constexpr int kTaskDataPreparation = 0x1000;
inline constexpr int kTaskDifferentiation = 0x2000;
inline constexpr int kTaskFu = 0x4000;
