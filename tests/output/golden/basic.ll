*** INFORMATION DEL MODELE ***

numero total de resonances 5
model_type MODELE_ELEMENTAIRE
son sounds/bell.aiff
date Thu Dec  3 02:24:53 2026
sample_rate 44100.000000
niveau_analyse 0

niveau 0
  t1 0.050000 t2 0.250000 wsize 0.100000 fftsize 0.185760
  window type BLACKMAN_HARRIS_3_(-92_dB)  left_dB_floor -80.000000 right_dB_floor -96.000000 peak_width 1 peak_height 2.000000 peak_mode 0
  peak_match_type 1 peak_threshold 10.766602
  double_mode 0 max_d_band 0.000000 min_d_reldeltaT 0.000000 check_mode 0 res_match_type 0 res_threshold 0.000000
  psize1 123 psize2 98 ele_model_size 5 model_size 5

norVax -isounds/bell.aiff -R44100.000000 -t0.050000 -T0.250000 -w0.100000 -f0.185760 -P0 -L1 -l2.000000 -a-80.000000 -A-96.000000 -m1 -s10.766602 -c4

model_size 5
   1        440.000        -20.000 (0.100)           12.5    0    0
   2        880.250        -35.500 (0.017)           3.22    1    0
   3        881.500        -41.250 (0.009)       1.23e+03   -1    0
   4       1500.125          0.000 (1.000)        0.00457    0    0
   5       2000.000       -120.000 (0.000)              7    0    0

