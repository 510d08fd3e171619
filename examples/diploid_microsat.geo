1	north1	46.20	6.15
2	north2	46.52	6.63
3	north3	46.95	7.45
4	south1	45.76	4.84
5	south2	45.19	5.72
6	south3	45.04	6.40
