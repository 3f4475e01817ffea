cycle 90
offset 5
group 1 green 80 20 amber 3 redamber 1 mingreen 5 minred 2
group 2 green 25 75
